// The CSV reader: rows of fields from bytes fed in pieces, each row with the line it
// starts on, so that a refused row can be named. The tokenizing (quotes, doubled
// quotes, separators inside quotes, CR LF) is libcsv's; this module adds the line
// numbers and the limits that keep memory bounded whatever the input: a field longer
// than kMaxFieldBytes or a row of more than kMaxFields fields ends the reading with an
// error instead of growing without end.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kurvan::csv {

inline constexpr std::size_t kMaxFieldBytes = 64 * 1024;
inline constexpr std::size_t kMaxFields = 1000;

struct CsvRow {
  long line = 0;                    // the line the row starts on, from 1
  std::vector<std::string> fields;  // as in the file, quotes removed
};

// Called for every row that has at least one field; false stops the reading.
using RowHandler = std::function<bool(const CsvRow&)>;

class CsvReader {
 public:
  CsvReader(char separator, RowHandler onRow);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Feeds the next piece of the input. False once an error occurred or a handler
  // stopped the reading.
  bool Feed(std::string_view bytes);
  // Ends the input: the last row, when it has no line end, is handed over.
  bool Finish();
  // Why the reading stopped ("" when it did not, or a handler stopped it).
  const std::string& error() const { return error_; }

 private:
  struct Parser;
  static void OnField(void* data, std::size_t len, void* self);
  static void OnRowEnd(int terminator, void* self);
  void Fail(std::string message);

  std::unique_ptr<Parser> parser_;
  RowHandler onRow_;
  CsvRow row_;
  long line_ = 1;
  bool rowStarted_ = false;
  bool stopped_ = false;
  std::string error_;
};

// Reads all rows of bytes in one piece: the entry for fuzzing and for tests. Returns
// the reader's error ("" when all was read).
std::string ReadCsvRows(std::string_view bytes, char separator, const RowHandler& onRow);

}  // namespace kurvan::csv
