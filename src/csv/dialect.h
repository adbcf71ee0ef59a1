// What a price file downloaded from a bank, a broker or a portal looks like, found out
// from its first bytes: the text encoding, the separator, the decimal mark, whether the
// first row names the columns, and which columns hold the date, the closing price and,
// in files of several stocks, the stock's name and kind. Also the reading of single
// values: dates in three forms and prices with either decimal mark.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kurvan::csv {

enum class Encoding { kUtf8, kWindows1252 };

// A date as written in a file; year is the full year.
struct CsvDate {
  int day = 0, month = 0, year = 0;
};

enum class DateResult {
  kOk,
  kNoDate,          // no date of a known form
  kNoCalendarDate,  // the form of a date, but no day of the calendar (30.02.2024)
};

// Reads TT.MM.JJJJ, JJJJ-MM-TT or TT.MM.JJ (day and month may have one digit; a time
// after a blank or a "T" is ignored). A two-digit year is put in the century that
// brings it nearest to nearYear.
DateResult ParseDate(std::string_view text, int nearYear, CsvDate& out);

enum class NumberResult { kOk, kEmpty, kNoNumber };
// Reads a number with the given decimal mark (',' or '.'); the other mark may separate
// groups of three digits before it. Blanks around it and a leading '+' are allowed.
NumberResult ParseNumber(std::string_view text, char decimalMark, double& out);

// Text of a file's encoding as code page 437 (characters it lacks become '?').
std::string ToCp437(std::string_view text, Encoding encoding);

struct Dialect {
  Encoding encoding = Encoding::kUtf8;
  std::size_t bomBytes = 0;  // a UTF-8 byte order mark to drop
  char separator = ';';
  char decimalMark = ',';
  bool header = false;       // a row names the columns
  long skipRows = 0;         // rows before the data: lines before the header, the header
  int dateColumn = -1;       // from 0
  int priceColumn = -1;
  int nameColumn = -1;       // -1: none
  int kindColumn = -1;       // -1: none
};

// Finds the dialect from the first bytes of a file (some tens of KiB). priceColumn
// names the price column where the guess would be wrong: a header's name (letter case
// and blanks do not count) or a number from 1; empty to guess. nearYear places
// two-digit years. Returns the reason when the bytes cannot be a price file.
std::optional<std::string> DetectDialect(std::string_view sample, const std::string& priceColumn, int nearYear,
                                         Dialect& out);

// A kind given as its number 1-9 or its name ("Aktie ST", "Index" ...); 0 when neither.
int KindFromText(std::string_view cp437);

}  // namespace kurvan::csv
