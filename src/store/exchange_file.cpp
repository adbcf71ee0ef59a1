/*
 * Reads and writes fixed-size records by seeking to index times kRecordSize, and converts between
 * file names and years. The record calls add only decoding or encoding to the byte calls, while
 * ForEachExchangeRecord reads blocks from the start for full passes. DOS result codes are passed
 * up unchanged, and each call moves the file position, so none relies on where the last one left
 * it.
 */
#include "store/exchange_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>


namespace kurvan::store {

namespace dos = platform::dos;

int OpenExchangeFile(ExchangeFile& f, const std::string& pathName) {
  f.readOnly = !dos::MayWrite(pathName);
  return dos::Open(f.file, pathName, f.readOnly ? dos::OpenMode::Read : dos::OpenMode::ReadWrite);
}

int CreateExchangeFile(ExchangeFile& f, const std::string& pathName) {
  f.readOnly = false;
  return dos::Create(f.file, pathName);
}

int CloseExchangeFile(ExchangeFile& f) { return dos::Close(f.file); }

int ExchangeRecordCount(ExchangeFile& f, std::int32_t& count) {
  count = 0;
  std::uint64_t size = 0;
  if (int rc = dos::SizeOf(f.file, size); rc != dos::kOk) return rc;
  const std::uint64_t n = size / kRecordSize;
  // Clamped because the size is 64 bits wide and the count is a signed 32-bit number.
  count = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(n);
  return dos::kOk;
}

int ReadExchangeBytes(ExchangeFile& f, std::int32_t n, std::uint8_t* out) {
  if (n < 0) return dos::kReadPastEnd;
  if (int rc = dos::Seek(f.file, static_cast<std::uint64_t>(n) * kRecordSize); rc != dos::kOk) return rc;
  // Read into a local buffer first, so a failed read leaves the caller's bytes untouched.
  std::array<std::uint8_t, kRecordSize> buf;
  if (int rc = dos::Read(f.file, buf.data(), buf.size()); rc != dos::kOk) return rc;
  std::copy(buf.begin(), buf.end(), out);
  return dos::kOk;
}

int WriteExchangeBytes(ExchangeFile& f, std::int32_t n, const std::uint8_t* in) {
  // Without this check, the cast below would turn -1 into a huge offset.
  if (n < 0) return dos::kAccessDenied;
  if (int rc = dos::Seek(f.file, static_cast<std::uint64_t>(n) * kRecordSize); rc != dos::kOk) return rc;
  return dos::Write(f.file, in, kRecordSize);
}

int ReadExchangeRecord(ExchangeFile& f, std::int32_t n, StockRecord& rec) {
  std::array<std::uint8_t, kRecordSize> buf;
  if (int rc = ReadExchangeBytes(f, n, buf.data()); rc != dos::kOk) return rc;
  DecodeRecord(buf.data(), rec);
  return dos::kOk;
}

int WriteExchangeRecord(ExchangeFile& f, std::int32_t n, const StockRecord& rec) {
  std::array<std::uint8_t, kRecordSize> buf;
  EncodeRecord(rec, buf.data());
  return WriteExchangeBytes(f, n, buf.data());
}

int ForEachExchangeRecord(ExchangeFile& f, std::int32_t count,
                          const std::function<bool(std::int32_t, const std::uint8_t*)>& fn, std::int32_t* handed) {
  if (handed) *handed = 0;
  constexpr std::int32_t kBlock = 56;  // 126 KB a read
  // No larger than the pass needs; a negative count gives an empty buffer and no reads.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(kBlock, std::max(count, 0))) * kRecordSize);
  if (int rc = dos::Seek(f.file, 0); rc != dos::kOk) return rc;
  for (std::int32_t first = 0; first < count; first += kBlock) {
    const std::int32_t wanted = std::min(kBlock, count - first);
    std::size_t got = 0;
    const int rc = dos::Read(f.file, block.data(), static_cast<std::size_t>(wanted) * kRecordSize, &got);
    // Whole records are handed over before the result is looked at. With count 100 and 70 records
    // in the file, the second read wants 44 and gets 14: fn still receives 56 to 69, and only then
    // does the call fail.
    const auto whole = static_cast<std::int32_t>(got / kRecordSize);
    for (std::int32_t k = 0; k < whole; ++k) {
      // Counted before the call, so the record at which fn stops is included; stopping early is a
      // success.
      if (handed) *handed = first + k + 1;
      if (!fn(first + k, block.data() + static_cast<std::size_t>(k) * kRecordSize)) return dos::kOk;
    }
    if (rc != dos::kOk) return rc;
    if (whole < wanted) return dos::kReadPastEnd;
  }
  return dos::kOk;
}

std::string YearExtension(int year) {
  char buf[8];
  // The remainder of a negative number is negative in C++, so 1000 is added and reduced again: -1
  // gives 999.
  std::snprintf(buf, sizeof buf, "%03d", ((year % 1000) + 1000) % 1000);
  return buf;
}

std::uint16_t YearOfFileName(const std::string& fileName, std::uint16_t unchanged) {
  if (fileName.empty()) return unchanged;
  const std::size_t dot = fileName.find('.');
  long v = 0;
  if (dot != std::string::npos) {
    const std::string ext = fileName.substr(dot + 1);
    // At most nine digits, so that stol cannot overflow even a 32-bit long.
    bool number = !ext.empty() && ext.size() <= 9;
    for (char c : ext) number = number && c >= '0' && c <= '9';
    if (number) v = std::stol(ext);
  }
  // "ABC.987" gives 1987 and "ABC.023" gives 2023; a name without a point keeps v at 0 and gives
  // 2000.
  return static_cast<std::uint16_t>(v >= 900 ? v + 1000 : v + 2000);
}

std::string ExchangeNameOf(const std::string& fileName) { return fileName.substr(0, fileName.find('.')); }

}  // namespace kurvan::store
