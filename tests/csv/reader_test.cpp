// The CSV reader and the reading of single values: rows with their line numbers,
// quotes and line ends, the limits that bound memory, dates in three forms, prices with
// either decimal mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/dialect.h"
#include "csv/reader.h"

namespace kurvan::csv {
namespace {

// What a run of the reader delivered. The two lists run in parallel: lines[i] is the line number
// of the row in fields[i].
struct Rows {
  std::vector<long> lines;
  std::vector<std::vector<std::string>> fields;
  std::string error;
};

// Reads a whole block and keeps each row. The callback returns true to go on reading, and the
// error stays empty when the block was read to its end.
Rows Read(std::string_view bytes, char sep) {
  Rows r;
  r.error = ReadCsvRows(bytes, sep, [&](const CsvRow& row) {
    r.lines.push_back(row.line);
    r.fields.push_back(row.fields);
    return true;
  });
  return r;
}

TEST(CsvReader, RowsFieldsAndLineNumbers) {
  using F = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::string bytes;
    char sep;
    F fields;
    std::vector<long> lines;
  } cases[] = {
      {"semicolon, LF", "a;b\n1;2\n", ';', F{{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"CR LF and no last line end", "a,b\r\n1,2", ',', F{{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"empty lines are skipped but counted", "a\tb\n\n\r\n1\t2\n", '\t', F{{"a", "b"}, {"1", "2"}}, {1, 4}},
      {"quoted separator and doubled quote", "\"x;y\";\"say \"\"hi\"\"\"\n", ';', F{{"x;y", "say \"hi\""}}, {1}},
      {"line end inside quotes counts for the next row", "\"a\nb\";1\nc;2\n", ';', F{{"a\nb", "1"}, {"c", "2"}}, {1, 3}},
      {"blanks around a field go, inside quotes they stay", " a ; \" b \"\n", ';', F{{"a", " b "}}, {1}},
      {"tabs around a field go too, also after quotes", "\tx\t;\"q\"\t;y\nz;1\n", ';', F{{"x", "q", "y"}, {"z", "1"}},
       {1, 2}},
      {"tabs that separate stay separators", "\ta\t \"b\" \t\n", '\t', F{{"", "a", "b", ""}}, {1}},
  };
  for (const auto& c : cases) {
    const Rows r = Read(c.bytes, c.sep);
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(r.fields, c.fields) << c.name;
    EXPECT_EQ(r.lines, c.lines) << c.name;
  }
}

// Input arrives in pieces of any size, so the reader must keep its state from one piece to the
// next.
TEST(CsvReader, PiecesGiveTheSameRowsAsOneBlock) {
  const std::string bytes = "Datum;Schluss\r\n\"02.01.2024\";\"1.234,5\"\r\n03.01.2024;7\r\n";
  const Rows whole = Read(bytes, ';');
  // Tries each place where both pieces have at least one byte. This includes cuts inside a quoted
  // field, right after a closing quote and between CR and LF, where a line must not be counted
  // twice.
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    Rows parts;
    CsvReader reader(';', [&](const CsvRow& row) {
      parts.lines.push_back(row.line);
      parts.fields.push_back(row.fields);
      return true;
    });
    ASSERT_TRUE(reader.Feed(std::string_view(bytes).substr(0, cut)));
    ASSERT_TRUE(reader.Feed(std::string_view(bytes).substr(cut)));
    ASSERT_TRUE(reader.Finish());
    EXPECT_EQ(parts.fields, whole.fields) << "cut at " << cut;
    EXPECT_EQ(parts.lines, whole.lines) << "cut at " << cut;
  }
}

// The limits stop the reading with the line at fault, so a broken file cannot make a field or row
// grow without end.
TEST(CsvReader, OverlongFieldsAndRowsStopWithTheLine) {
  const std::string longField = "a;b\n" + std::string(kMaxFieldBytes + 300, 'x') + "\n";
  // kMaxFields + 5 separators make kMaxFields + 6 fields, all of them empty: the limit holds for
  // the number of fields, whatever their size.
  const std::string manyFields = "a;b\nc;d\n" + std::string(kMaxFields + 5, ';') + "\n";
  const std::string unterminatedQuote = "a;b\n\"" + std::string(1 << 20, 'y');
  EXPECT_EQ(Read(longField, ';').error, "Zeile 2: Feld länger als 64 KiB");
  EXPECT_EQ(Read(manyFields, ';').error, "Zeile 3: mehr als 1000 Felder");
  EXPECT_EQ(Read(unterminatedQuote, ';').error, "Zeile 2: Feld länger als 64 KiB");
}

// Two failures are kept apart: kNoDate for text without the form of a date, kNoCalendarDate for a
// date in good form that does not exist, such as 29.02.2023. Two-digit years go to the century
// nearest the given year: for 2024, 99 becomes 1999, 25 years away, and not 2099, 75 years away.
TEST(CsvValues, Dates) {
  struct Case {
    const char* text;
    DateResult result;
    int day, month, year;
  } cases[] = {
      {"02.01.2024", DateResult::kOk, 2, 1, 2024},
      {"2.1.2024", DateResult::kOk, 2, 1, 2024},
      {"2024-01-02", DateResult::kOk, 2, 1, 2024},
      {"2024-01-02 00:00:00", DateResult::kOk, 2, 1, 2024},
      {"2024-01-02T17:30", DateResult::kOk, 2, 1, 2024},
      {"02.01.24", DateResult::kOk, 2, 1, 2024},
      {"02.01.99", DateResult::kOk, 2, 1, 1999},  // nearest to 2024
      {" 29.02.2024 ", DateResult::kOk, 29, 2, 2024},
      {"29.02.2023", DateResult::kNoCalendarDate, 0, 0, 0},
      {"31.04.2024", DateResult::kNoCalendarDate, 0, 0, 0},
      {"2024-13-01", DateResult::kNoCalendarDate, 0, 0, 0},
      {"02.01.202", DateResult::kNoDate, 0, 0, 0},
      {"01/02/2024", DateResult::kNoDate, 0, 0, 0},
      {"Datum", DateResult::kNoDate, 0, 0, 0},
      {"", DateResult::kNoDate, 0, 0, 0},
      {"123.01.2024", DateResult::kNoDate, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CsvDate d;
    EXPECT_EQ(ParseDate(c.text, 2024, d), c.result) << c.text;
    // The date is compared only after success, so the zeros in the refused cases are mere fillers.
    if (c.result == DateResult::kOk) {
      EXPECT_EQ(d.day, c.day) << c.text;
      EXPECT_EQ(d.month, c.month) << c.text;
      EXPECT_EQ(d.year, c.year) << c.text;
    }
  }
}

TEST(CsvValues, Numbers) {
  struct Case {
    const char* text;
    // The decimal mark. The other of the two characters may then only group thousands: with ','
    // the text "1.234,56" is 1234.56, while "1.23,4" is refused for its group of two digits.
    char mark;
    NumberResult result;
    double value;
  } cases[] = {
      {"12,5", ',', NumberResult::kOk, 12.5},
      {"1.234,56", ',', NumberResult::kOk, 1234.56},
      {"1.234.567,8", ',', NumberResult::kOk, 1234567.8},
      {"1,234.56", '.', NumberResult::kOk, 1234.56},
      {" +7 ", '.', NumberResult::kOk, 7},
      {"-3.5", '.', NumberResult::kOk, -3.5},
      {",5", ',', NumberResult::kOk, 0.5},
      {"12.5", ',', NumberResult::kNoNumber, 0},  // a point must group three digits
      {"1.23,4", ',', NumberResult::kNoNumber, 0},
      {"1,2,3", ',', NumberResult::kNoNumber, 0},
      {"12 EUR", ',', NumberResult::kNoNumber, 0},
      {"n/a", '.', NumberResult::kNoNumber, 0},
      {"   ", '.', NumberResult::kEmpty, 0},
  };
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseNumber(c.text, c.mark, v), c.result) << c.text;
    if (c.result == NumberResult::kOk) {
      // Allows for the last bits of rounding, as values such as 1234567.8 have no exact binary
      // form.
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace kurvan::csv
