// ExchangeFile: the headerless file of StockRecords of one exchange and year.
// Record n (from 0) holds stock n at byte n * 2255; the number of stocks is the file
// size div 2255 (a partial record at the end is never read). File names are the
// exchange's name, a point and three characters for the year: 1987 -> "ABC.987".
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/dosfile.h"
#include "store/stock_record.h"

namespace kurvan::store {

// Stock indices run from 0 to 10000: an exchange holds at most 10001 stocks.
inline constexpr int kMaxStockIndex = 10000;

struct ExchangeFile {
  platform::dos::File file;
  // Opened for reading only: the file may not be written (a read-only medium or file).
  bool readOnly = false;
  bool IsOpen() const { return file.IsOpen(); }
};

// Each returns the DOS result code (platform/dosfile.h); 0 = success.
// Opens for reading and writing, or for reading only when the file may not be written.
int OpenExchangeFile(ExchangeFile& f, const std::string& pathName);
int CreateExchangeFile(ExchangeFile& f, const std::string& pathName);  // new or emptied
int CloseExchangeFile(ExchangeFile& f);
// Number of stocks: file size div 2255.
int ExchangeRecordCount(ExchangeFile& f, std::int32_t& count);
// Record n as 2255 bytes. A record that is not wholly in the file (at or past its end)
// is kReadPastEnd; out is then left unchanged.
int ReadExchangeBytes(ExchangeFile& f, std::int32_t n, std::uint8_t* out);
int WriteExchangeBytes(ExchangeFile& f, std::int32_t n, const std::uint8_t* in);
int ReadExchangeRecord(ExchangeFile& f, std::int32_t n, StockRecord& rec);
// Hands the records 0..count-1 front to back to fn (stock index, its 2255 bytes), read
// in large blocks, until fn answers false. handed: how many records fn was given. A
// file that ends before record count-1 is kReadPastEnd, after every whole record in it.
int ForEachExchangeRecord(ExchangeFile& f, std::int32_t count,
                          const std::function<bool(std::int32_t, const std::uint8_t*)>& fn,
                          std::int32_t* handed = nullptr);
int WriteExchangeRecord(ExchangeFile& f, std::int32_t n, const StockRecord& rec);

// The three year characters of a file name: the last three digits of the year
// (1987 -> "987", 2023 -> "023").
std::string YearExtension(int year);
// The year of an exchange file name: v = the value of the characters after the first
// point; v >= 900 -> 1000 + v, else 2000 + v (900-999: 1900-1999, 000-899: 2000-2899).
// An empty file name leaves the year as it is: the result is `unchanged`.
// Characters after the point that are no number count as 0 (as Val leaves them).
std::uint16_t YearOfFileName(const std::string& fileName, std::uint16_t unchanged);
// The exchange's name: the part of the file name before the first point.
std::string ExchangeNameOf(const std::string& fileName);

}  // namespace kurvan::store
