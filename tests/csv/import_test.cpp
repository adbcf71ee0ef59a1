// Importing price files as people download them, the rows refused with their lines and
// reasons, and what an import leaves in the exchange and its name index.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "csv/csv_fixture.h"
#include "platform/dosfile.h"
#include "store/nameindex.h"

namespace kurvan::csv::test {
namespace {

// One expected price. It carries no year because an exchange file holds a single one, here 2024,
// so day and month are enough to find the cell.
struct Price {
  int day, month;
  double value;
};

// Each case imports one download format into its own copy of the demo exchange under the same new
// name, then checks the stored record. The count of priced days is checked as well as the prices,
// so a row filed under a wrong date shows up even if the expected cells are right.
TEST_F(CsvTest, EveryDialectImports) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string column;
    // Must list each day the case stores, since its size is compared with the number of filled
    // cells in the record.
    std::vector<Price> prices;
  } cases[] = {
      {"German bank: Windows-1252, ';', thousands, newest first, CR LF",
       "Datum;Er\xF6" "ffnung;Hoch;Tief;Schlu\xDF" "kurs;Volumen\r\n"
       "03.01.2024;1.230,00;1.250,00;1.220,00;1.245,50;12.345\r\n"
       "02.01.2024;1.200,00;1.235,00;1.190,00;1.229,75;9.876\r\n",
       "", {{3, 1, 1245.50}, {2, 1, 1229.75}}},
      {"portal: ',', ISO dates, Close beside Adj Close",
       "Date,Open,High,Low,Close,Adj Close,Volume\n"
       "2024-01-02,185.00,188.44,183.89,185.64,184.94,82488700\n"
       "2024-01-03,184.22,185.88,183.43,184.25,183.55,58414500\n",
       "", {{2, 1, 185.64}, {3, 1, 184.25}}},
      {"the column named by the user", "Date,Open,High,Low,Close,Adj Close,Volume\n"
       "2024-01-02,185.00,188.44,183.89,185.64,184.94,82488700\n",
       "adj close", {{2, 1, 184.94}}},
      {"the column by number", "Date,Open,High,Low,Close,Adj Close,Volume\n"
       "2024-01-02,185.00,188.44,183.89,185.64,184.94,82488700\n",
       "2", {{2, 1, 185.00}}},
      {"tabs, UTF-8 with BOM, two-digit years", "\xEF\xBB\xBF" "Datum\tKurs\n02.01.24\t12,5\n03.01.24\t12,75\n", "",
       {{2, 1, 12.5}, {3, 1, 12.75}}},
      {"quoted fields with thousands in a comma file", "\"Date\",\"Close\"\r\n\"2024-01-02\",\"1,234.56\"\r\n"
       "\"2024-01-03\",\"1,240.00\"\r\n",
       "", {{2, 1, 1234.56}, {3, 1, 1240.0}}},
      {"no header", "02.01.2024;47,11\n03.01.2024;47,90\n", "", {{2, 1, 47.11}, {3, 1, 47.90}}},
      {"lines before the header", "Kursdaten;\nWertpapier;Altmann Stahl AG\nZeitraum;2024\n\n"
       "Datum;Schlusskurs;Volumen\n02.01.2024;47,11;100\n",
       "", {{2, 1, 47.11}}},
      {"UTF-8 portal with three decimals", "Datum;Erster;Hoch;Tief;Letzter;Stücke\n"
       "02.01.2024;12,300;12,400;12,200;12,345;1000\n",
       "", {{2, 1, 12.345}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.File(std::string("T") + ".024");
    // The copy is written afresh for each case. Otherwise "Probe" would already exist from the
    // case before, with that case's prices still in its record, and the count of filled cells
    // would be wrong.
    WriteAll(file, ReadAll(demo_));
    ImportOptions o;
    o.priceColumn = c.column;
    ASSERT_EQ(Import(file, "Probe", c.bytes, o), "");
    EXPECT_EQ(prices_.rowsSkipped, 0);
    // The demo exchange has 30 stocks, records 0 to 29, so the added one makes 31 and lies in
    // record 30.
    ASSERT_EQ(StockCount(file), 31);
    const store::StockRecord rec = RecordOf(file, 30);
    EXPECT_EQ(rec.Name(), "Probe");
    // A zero cell means that the day has no price, so counting the others gives the number of days
    // filled by this import.
    int priced = 0;
    for (const auto& p : rec.prices) priced += !p.IsZero();
    EXPECT_EQ(priced, static_cast<int>(c.prices.size()));
    // The expected double is turned into Real48 first. A value such as 47.11 has no exact binary
    // form, so both sides must be rounded to the same format before they can be equal.
    for (const auto& p : c.prices) EXPECT_EQ(rec.Price(p.day, p.month), store::Real48(p.value)) << p.day << "." << p.month;
  }
}

TEST_F(CsvTest, RefusedRowsAreNamedAndTheRestIsStored) {
  const std::string bytes =
      "Datum;Schluss\n"
      "02.01.2024;10,00\n"        // 2 stored
      "Summe;99\n"                // 3 no date
      "30.02.2024;10,00\n"        // 4 no calendar date
      "29.12.2023;10,00\n"        // 5 other year
      "28.12.2023;10,00\n"        // 6 other year (one group with 5)
      "03.01.2024;0,00\n"         // 7 out of range
      "04.01.2024;10000000,00\n"  // 8 out of range
      "05.01.2024;\n"             // 9 no price
      "08.01.2024;zehn\n"         // 10 no number
      "\n"                        // 11 empty
      "06.01.2024;11,00\n"        // 12 a Saturday: stored and counted
      "01.01.2024;12,00\n";       // 13 a holiday: stored and counted
  ASSERT_EQ(Import(demo_, "Neu", bytes), "");
  struct Group {
    long first, last;
    std::string reason;
  };
  std::vector<Group> want = {{3, 3, "kein Datum"},
                             {4, 4, "kein Kalendertag"},
                             {5, 6, "anderes Jahr als 2024"},
                             {7, 8, "Kurs außerhalb 0,01–9999999,99"},
                             {9, 9, "kein Kurs"},
                             {10, 10, "Kurs ist keine Zahl"}};
  // Stops the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(prices_.refusals.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(prices_.refusals[i].firstLine, want[i].first) << i;
    EXPECT_EQ(prices_.refusals[i].lastLine, want[i].last) << i;
    EXPECT_EQ(prices_.refusals[i].reason, want[i].reason) << i;
  }
  EXPECT_EQ(prices_.rowsSkipped, 8);
  EXPECT_EQ(summary_.written, 3);
  EXPECT_EQ(summary_.replaced, 0);
  // Counted within the three written rows, not beside them: 6 January is a Saturday and 1 January
  // a holiday, and both prices are stored all the same.
  EXPECT_EQ(summary_.nonTrading, 2);
  EXPECT_TRUE(summary_.added);
  const store::StockRecord rec = RecordOf(demo_, 30);
  EXPECT_EQ(rec.Price(6, 1), store::Real48(11.0));
  EXPECT_EQ(rec.Price(1, 1), store::Real48(12.0));

  // Again with one price changed: replaced and unchanged are told apart.
  ASSERT_EQ(Import(demo_, "Neu", "02.01.2024;10,50\n06.01.2024;11,00\n"), "");
  // "Neu" now exists, so its record is updated: 10,00 becomes 10,50 and counts as replaced, while
  // 11,00 on 6 January is the same as before. No cell was empty, hence nothing is written, and the
  // stock count stays at 31.
  EXPECT_EQ(summary_.written, 0);
  EXPECT_EQ(summary_.replaced, 1);
  EXPECT_EQ(summary_.unchanged, 1);
  EXPECT_FALSE(summary_.added);
  EXPECT_EQ(StockCount(demo_), 31);
}

// An index file of the right size and year that sends names to other records (two
// records swapped after it was saved) must not steer the prices: they go to the stock of
// that name, and the index saved afterwards names every record as it is. Also an index
// file that is missing.
TEST_F(CsvTest, AnIndexThatNoLongerFitsIsRebuilt) {
  for (const bool missing : {false, true}) {
    SCOPED_TRACE(missing ? "index missing" : "records swapped");
    const std::string file = dir_.File("T.024");
    auto bytes = ReadAll(demo_);
    // Exchanges records 3 and 7 as whole blocks of bytes. The name that the saved index places in
    // record 3 now stands in record 7.
    std::swap_ranges(bytes.begin() + 3 * store::kRecordSize, bytes.begin() + 4 * store::kRecordSize,
                     bytes.begin() + 7 * store::kRecordSize);
    WriteAll(file, bytes);
    // The second pass has to delete T.HSH, because the first pass put one there in the same
    // directory.
    if (missing)
      std::filesystem::remove(dir_.File("T.HSH"));
    else
      WriteAll(dir_.File("T.HSH"), ReadAll(dir_.File("DEMO.HSH")));
    const std::string name = RecordOf(file, 7).Name();  // stock 3 before the swap
    ASSERT_EQ(Import(file, name, "02.01.2024;4711\n"), "");
    EXPECT_EQ(RecordOf(file, 7).Price(2, 1), store::Real48(4711.0));
    // Record 3 is where the old index would have sent the price, so it must not hold it.
    EXPECT_NE(RecordOf(file, 3).Price(2, 1), store::Real48(4711.0));
    EXPECT_EQ(StockCount(file), 30);
    // The global state is cleared and the index read back from its file, so the lookup tests what
    // the import saved and not what it may have left in memory. The path needs its closing slash.
    store::Exchange = store::ExchangeState{};
    store::Exchange.path = dir_.path() + "/";
    store::Exchange.fileName = "T.024";
    ASSERT_TRUE(store::ReadIndexOfExchange());
    EXPECT_EQ(store::IndexLookup(name), 7);
  }
}

TEST_F(CsvTest, AnAddedStockIsFoundByTheProgramsIndex) {
  // The kind in the options applies to a stock that the import adds. The second half shows that an
  // existing stock keeps its own, here kind 4 in record 24.
  ImportOptions o;
  o.kind = 6;
  ASSERT_EQ(Import(demo_, "\x99tztal Index", "02.01.2024;100\n", o), "");
  // As on loading the exchange: the index file fits the exchange and names the stock.
  store::Exchange = store::ExchangeState{};
  store::Exchange.path = dir_.path() + "/";
  store::Exchange.fileName = "DEMO.024";
  ASSERT_TRUE(store::ReadIndexOfExchange());
  EXPECT_EQ(store::IndexLookup("\x99tztal Index"), 30);
  // Record 0 is looked up too, to show that adding a stock at the end leaves the older entries of
  // the index in place.
  EXPECT_EQ(store::IndexLookup("Altmann Stahl AG"), 0);
  EXPECT_EQ(RecordOf(demo_, 30).kind, 6);
  // An existing stock keeps its place and kind.
  ASSERT_EQ(Import(demo_, "Neckarwerke OS", "02.01.2024;3,00\n"), "");
  EXPECT_EQ(StockCount(demo_), 31);
  EXPECT_EQ(RecordOf(demo_, 24).Price(2, 1), store::Real48(3.0));
  EXPECT_EQ(RecordOf(demo_, 24).kind, 4);
}

// The first half gives bad bytes to the reader alone. The second gives a good price table to
// StorePrices with bad targets. At the end the demo exchange and its index must be byte for byte
// as they were.
TEST_F(CsvTest, BadInputLeavesTheExchangeUntouched) {
  const auto before = ReadAll(demo_);
  const auto index = ReadAll(dir_.File("DEMO.HSH"));
  std::string garbage;
  // A repeatable byte pattern. For i = 0 the value is 0, so the data opens with a null byte, and
  // as 7919 is odd, each run of 256 bytes holds all values once.
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: read, but nothing usable
  } cases[] = {
      {"empty", "", "die Datei ist leer"},
      {"binary", garbage, "keine Textdatei (Nullbytes)"},
      {"one column", "Datum\n02.01.2024\n", "kein Trennzeichen (';', ',' oder Tabulator) erkannt"},
      {"no price column", "Datum;Umsatz\n02.01.2024;5\n",
       "keine Kursspalte erkannt (Schluss, Schlusskurs, Close, Kurs, Letzter); --spalte nennt sie"},
      {"a line of 1 MB", "Datum;Schluss\n02.01.2024;" + std::string(1 << 20, '1') + "\n", "Zeile 2: Feld länger als 64 KiB"},
      {"UTF-16", "\xFF\xFE" "D\0a\0", "UTF-16 wird nicht gelesen; bitte als UTF-8 oder Windows-1252 speichern"},
      {"other years only", "Datum;Schluss\n02.01.2023;5\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PriceTable t;
    const auto why = ReadPriceFile(SourceOf(c.bytes), "X", 2024, {}, t);
    if (c.error.empty()) {
      EXPECT_EQ(why, std::nullopt);
      EXPECT_EQ(t.rowsUsed, 0);
    } else {
      EXPECT_EQ(why, c.error);
    }
  }
  // Exchange files that are none.
  WriteAll(dir_.File("HALB.024"), std::vector<std::uint8_t>(store::kRecordSize + 5, 0));
  WriteAll(dir_.File("LEER.024"), {});
  std::vector<std::uint8_t> longName(store::kRecordSize, 0);
  // The first byte of a record is the length of the name, so 21 is just over the limit of 20.
  longName[0] = 21;
  WriteAll(dir_.File("LANG.024"), longName);
  // Holds the valid content of the demo exchange, so only the file name can be the cause of the
  // refusal.
  WriteAll(dir_.File("DEMO.TXT"), before);
  PriceTable one;
  // The table itself is good, so a refusal in the loop below comes from the target file.
  ASSERT_EQ(ReadPriceFile(SourceOf("02.01.2024;5\n"), "X", 2024, {}, one), std::nullopt);
  struct Target {
    std::string file, error;
  } targets[] = {
      {"HALB.024", "HALB.024: keine Börse (keine ganze Zahl von Aktien)"},
      {"LEER.024", "LEER.024: keine Börse (leer)"},
      {"LANG.024", "LANG.024: keine Börse (ein Name ist länger als 20 Zeichen)"},
      {"DEMO.TXT", "DEMO.TXT: keine Börse (der Name endet nicht auf einen Punkt und drei Ziffern des Jahres)"},
      {"FEHLT.024", "FEHLT.024: Datei nicht gefunden"},
  };
  for (const auto& t : targets) {
    const std::string path = dir_.File(t.file);
    const auto was = ReadAll(path);
    const auto why = StorePrices(path, "X", one, {}, summary_);
    ASSERT_TRUE(why.has_value()) << t.file;
    // Compares only the end of the message, which leaves open what stands before the file name.
    EXPECT_EQ(why->substr(why->size() - t.error.size()), t.error);
    EXPECT_EQ(ReadAll(path), was) << t.file;
  }
  EXPECT_EQ(ReadAll(demo_), before);
  EXPECT_EQ(ReadAll(dir_.File("DEMO.HSH")), index);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("LANG.SIC")));
}

// A copy that cannot be written in full, or not put in place, leaves the exchange and
// its index as they were, and no copy behind.
TEST_F(CsvTest, AFailedReplacementLeavesTheOldExchange) {
  // Both files are read before any fault is set, as the state to compare with after each failure.
  const auto before = ReadAll(demo_);
  const auto index = ReadAll(dir_.File("DEMO.HSH"));
  PriceTable one;
  ASSERT_EQ(ReadPriceFile(SourceOf("02.01.2024;5\n"), "X", 2024, {}, one), std::nullopt);
  struct Case {
    platform::dos::FileOp op;
    int err;
    const char* message;
  } cases[] = {
      {platform::dos::FileOp::Write, ENOSPC, "Schreibfehler"},
      {platform::dos::FileOp::Rename, EACCES, "kann nicht ersetzt werden"},
  };
  for (const auto& c : cases) {
    platform::dos::InjectFileFault(c.op, c.err);
    const auto why = StorePrices(demo_, "X", one, {}, summary_);
    // Faults are cleared before the checks, so that none is left to hit a later file call.
    platform::dos::ClearFileFaults();
    ASSERT_TRUE(why.has_value()) << c.message;
    EXPECT_NE(why->find(c.message), std::string::npos) << *why;
    EXPECT_TRUE(ReadAll(demo_) == before) << c.message;
    EXPECT_TRUE(ReadAll(dir_.File("DEMO.HSH")) == index) << c.message;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("DEMO.SIC"))) << c.message;
  }
}

TEST_F(CsvTest, AStreamLargerThanAnyBufferIsRead) {
  // 40 MB of rows, made as they are read: only the last one lies in the exchange's year.
  const std::string row = "2023-06-01,123.45\n";
  std::size_t left = 40u << 20;
  bool tail = false;
  const ByteSource source = [&](char* buf, std::size_t n) -> std::size_t {
    if (left == 0) {
      if (tail) return 0;
      tail = true;
      const std::string last = "2024-06-03,99.5\n";
      std::copy(last.begin(), last.end(), buf);
      return last.size();
    }
    std::size_t k = 0;
    // Copies whole rows of 18 bytes only. With room for 100 bytes it would pass on five rows, 90
    // bytes.
    while (k + row.size() <= n && left >= row.size()) {
      std::copy(row.begin(), row.end(), buf + k);
      k += row.size();
      left -= row.size();
    }
    if (k == 0) left = 0;
    return k;
  };
  PriceTable t;
  ASSERT_EQ(ReadPriceFile(source, "X", 2024, {}, t), std::nullopt);
  EXPECT_EQ(t.rowsUsed, 1);
  EXPECT_EQ(t.cells[store::PriceIndex(3, 6)], store::Real48(99.5));
  ASSERT_EQ(t.refusals.size(), 1u);
  EXPECT_EQ(t.refusals[0].firstLine, 1);
  EXPECT_EQ(t.refusals[0].lastLine, t.rowsSkipped);
}

}  // namespace
}  // namespace kurvan::csv::test
