/*
 * Collects records in a buffer of 56 and writes it out whenever it fills. The first failure stays
 * in result_; from then on adding and flushing write nothing, and Finish returns that code, so
 * callers need not check each call. Destruction without Finish closes the file but drops what is
 * still buffered.
 */
#include "store/record_copy.h"

#include <cstring>
#include <utility>

#include "platform/dosfile.h"

namespace kurvan::store {

namespace dos = platform::dos;

RecordCopy::RecordCopy(std::string pathName) : pathName_(std::move(pathName)) {
  result_ = CreateExchangeFile(file_, pathName_);
  if (result_ == dos::kOk) buffer_.resize(kBlockRecords * kRecordSize);
}

RecordCopy::~RecordCopy() {
  if (file_.IsOpen()) CloseExchangeFile(file_);
}

void RecordCopy::Add(const StockRecord& rec) {
  if (result_ != dos::kOk) return;
  EncodeRecord(rec, buffer_.data() + filled_ * kRecordSize);
  if (++filled_ == kBlockRecords) Flush();
}

void RecordCopy::AddBytes(const std::uint8_t* records, std::size_t count) {
  if (result_ != dos::kOk || count == 0) return;
  // This needs an empty buffer to keep the order: with 10 records waiting, 100 more top it up with
  // 46, flush it and leave 54 behind.
  if (filled_ == 0 && count >= kBlockRecords) {  // whole blocks go out as they are
    result_ = dos::Write(file_.file, records, count * kRecordSize);
    return;
  }
  for (std::size_t i = 0; i < count && result_ == dos::kOk; ++i) {
    std::memcpy(buffer_.data() + filled_ * kRecordSize, records + i * kRecordSize, kRecordSize);
    if (++filled_ == kBlockRecords) Flush();
  }
}

int RecordCopy::Finish() {
  Flush();
  if (file_.IsOpen()) {
    const int rc = CloseExchangeFile(file_);
    if (result_ == dos::kOk) result_ = rc;
  }
  return result_;
}

void RecordCopy::Discard() {
  if (file_.IsOpen()) CloseExchangeFile(file_);
  dos::Delete(pathName_);
}

void RecordCopy::Flush() {
  if (result_ == dos::kOk && filled_ > 0) result_ = dos::Write(file_.file, buffer_.data(), filled_ * kRecordSize);
  filled_ = 0;
}

}  // namespace kurvan::store
