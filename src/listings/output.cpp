/*
 * Sends listing text to a file or to the printer, each class keeping its first failure in result_.
 * ListingFile gathers UTF-8 in pending_ until Flush writes a large block. Close has to be called
 * to keep the file: one destroyed while still open is deleted.
 */
#include "listings/output.h"

#include <utility>

#include "platform/cp437.h"
#include "store/exchange_state.h"

namespace kurvan::listings {

namespace dos = platform::dos;

ListingFile::ListingFile(std::string pathName) : pathName_(std::move(pathName)) {
  result_ = dos::Create(file_, pathName_);
  if (result_ == dos::kOk) pending_ = std::make_unique_for_overwrite<char[]>(kPendingRoom);
}

ListingFile::~ListingFile() {
  if (file_.IsOpen()) Discard();
}

int ListingFile::Flush() {
  if (result_ == dos::kOk && used_ > 0) result_ = dos::Write(file_, pending_.get(), used_);
  // Emptied after a failure too: that text is given up.
  used_ = 0;
  return result_;
}

int ListingFile::Write(std::string_view text) {
  while (result_ == dos::kOk && !text.empty()) {
    const std::string_view piece = text.substr(0, kPiece);
    // Checked for each piece, at three bytes a character, because one long text can run past
    // kWriteBlock before the test at the end.
    if (used_ + 3 * piece.size() > kPendingRoom && Flush() != dos::kOk) break;
    used_ = static_cast<std::size_t>(platform::Cp437TextToUtf8(piece, pending_.get() + used_) - pending_.get());
    text.remove_prefix(piece.size());
  }
  return result_ == dos::kOk && used_ >= kWriteBlock ? Flush() : result_;
}

int ListingFile::Close() {
  if (!file_.IsOpen()) return result_;
  Flush();
  if (result_ != dos::kOk) {
    Discard();
    return result_;
  }
  result_ = dos::Close(file_);
  // Discard would close the file a second time, so it is only deleted here.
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
    // The job is closed even after a failed write, whose result is the one kept.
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
