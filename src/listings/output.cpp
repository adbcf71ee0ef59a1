#include "listings/output.h"

#include <utility>

#include "platform/cp437.h"
#include "store/exchange_state.h"

namespace kurvan::listings {

namespace dos = platform::dos;

namespace {
constexpr std::size_t kWriteBlock = 1 << 16;
}

ListingFile::ListingFile(std::string pathName) : pathName_(std::move(pathName)) {
  result_ = dos::Create(file_, pathName_);
  if (result_ == dos::kOk) pending_.reserve(kWriteBlock + 256);
}

ListingFile::~ListingFile() {
  if (file_.IsOpen()) Discard();
}

int ListingFile::Flush() {
  if (result_ == dos::kOk && !pending_.empty()) result_ = dos::Write(file_, pending_.data(), pending_.size());
  pending_.clear();
  return result_;
}

int ListingFile::Write(std::string_view text) {
  if (result_ != dos::kOk) return result_;
  platform::AppendCp437TextAsUtf8(pending_, text);
  return pending_.size() >= kWriteBlock ? Flush() : dos::kOk;
}

int ListingFile::Close() {
  if (!file_.IsOpen()) return result_;
  Flush();
  if (result_ != dos::kOk) {
    Discard();
    return result_;
  }
  result_ = dos::Close(file_);
  if (result_ != dos::kOk) dos::Delete(pathName_);
  return result_;
}

// A file that could not be written whole is no listing: it goes.
void ListingFile::Discard() {
  dos::Close(file_);
  dos::Delete(pathName_);
}

int PrinterListing::Write(std::string_view text) {
  if (result_ == dos::kOk) result_ = job_.Write(text);
  return result_;
}

int PrinterListing::Close() {
  if (job_.IsOpen()) {
    const int rc = job_.Close();
    if (result_ == dos::kOk) result_ = rc;
  }
  return result_;
}

void WriteListingHeader(ListingStream& stream, int& page) {
  stream.Write(ListingHeader(store::Exchange.fileName, page));
  ++page;
}

int WriteListingLine(ListingStream& stream, DayMonth date) {
  return stream.Write(ListingLine(store::Exchange.record, date));
}

}  // namespace kurvan::listings
