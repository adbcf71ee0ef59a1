// The exchange file named on the command line: where it lies, its year, and whether it
// is one at all. Records are read front to back in large blocks; a file that cannot be
// an exchange of the program (wrong name, size not a whole number of records, names
// longer than 20 characters) is refused before anything is read or written.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/dosfile.h"

namespace kurvan::csv {

struct ExchangeLocation {
  std::string dir;       // the directory, ending in '/'
  std::string fileName;  // NAME.JJJ in upper case, as the program names it
  std::string onDisk;    // the path of the file as it is spelled on disk
  int year = 0;
  std::int32_t stocks = 0;
};

// Checks the file named by path (code page 437). The reason when it is no exchange.
std::optional<std::string> LocateExchange(const std::string& path, ExchangeLocation& out);

// Calls onBlock(first stock index, records, count) for the whole file in blocks of
// whole records. Returns the DOS result of the first failing read, else 0; a record
// whose name is longer than 20 characters is reported as kNoExchange.
inline constexpr int kNoExchange = -1;
int ForEachRecordBlock(const ExchangeLocation& where,
                       const std::function<void(std::int32_t, const std::uint8_t*, std::size_t)>& onBlock);

// The program's message for a file that is no exchange, with the reason.
std::string NoExchange(const std::string& path, const std::string& reason);

}  // namespace kurvan::csv
