// The listing commands driven by keys: whole listing files and printer jobs compared
// byte for byte, the screen with its pause and stop keys, and outputs that fail.
#include "listings/screens/listings.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "dos/criterr.h"
#include "listings/fileline.h"
#include "listings/listing.h"
#include "listings/output.h"
#include "listings/periodprices.h"
#include "listings/stocksday.h"
#include "store/command_fixture.h"
#include "store/exchange_file.h"
#include "store/record_cache.h"
#include "store/screens/exchanges.h"
#include "store/screens/indexnotices.h"

namespace kurvan::listings {
namespace {

using namespace platform::literals;
using store::StockRecord;
using store::test::CharKey;
namespace dos = platform::dos;

// The tests' own column layout of a line, from the texts of its fields.
std::string Line(const std::string& date, const std::string& name, const std::string& price,
                 const std::string& change, const std::string& kind, const std::string& low, const std::string& high) {
  auto right = [](const std::string& s, std::size_t w) { return std::string(w - s.size(), ' ') + s; };
  std::string padded = name;
  // Umlauts take two bytes in UTF-8, one column.
  std::size_t columns = 0;
  for (unsigned char c : name) columns += (c & 0xC0) != 0x80;
  padded += std::string(20 - columns, ' ');
  return date + "  " + padded + " " + right(price, 10) + "  " + right(change, 6) + "  " + kind + " " +
         right(low, 10) + " " + right(high, 10) + "  \n";
}

std::string Header(const std::string& exchange, const std::string& year, int page) {
  std::string p = std::to_string(page);
  return (page > 1 ? "\f" : "") + std::string("Börse: ") + exchange + "   Jahr: " + year + std::string(35, ' ') +
         "Seite " + std::string(3 - p.size(), ' ') + p +
         "\n\nDatum  Aktienname                 Kurs   +/- %  Art   Minimum    Maximum\n\n";
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One stock "Bäcker AG" (kind 9, £) in January 2024 with the rules a line shows: the
// first trading day, 12,50 after 10, a day without price and the day after it, the top
// of the price range, a fall; a holiday's price counts for the lowest price.
StockRecord Baecker() {
  StockRecord r;
  r.SetName("Bäcker AG"_cp);
  r.kind = 9;
  r.Price(1, 1) = store::Real48(3);
  r.Price(2, 1) = store::Real48(10);
  r.Price(3, 1) = store::Real48(12.5);
  r.Price(5, 1) = store::Real48(11);
  r.Price(8, 1) = store::Real48(9999999.99);
  r.Price(9, 1) = store::Real48(9000000);
  r.Price(10, 1) = store::Real48(20000000);  // after the period
  return r;
}

const std::string kBaeckerListing =
    Header("KURS", "2024", 1) +
    Line(" 2. 1", "Bäcker AG", "10,00", "0,00", "£ ", "3,00", "10,00") +
    Line(" 3. 1", "Bäcker AG", "12,50", "25,00", "£ ", "3,00", "12,50") +
    Line(" 4. 1", "Bäcker AG", "0,00", "0,00", "£ ", "3,00", "12,50") +
    Line(" 5. 1", "Bäcker AG", "11,00", "0,00", "£ ", "3,00", "12,50") +
    Line(" 8. 1", "Bäcker AG", "9999999,99", "***,**", "£ ", "3,00", "9999999,99") +
    Line(" 9. 1", "Bäcker AG", "9000000,00", "-10,00", "£ ", "3,00", "9999999,99");

class ListingsTest : public store::test::CommandTest {
 protected:
  ListingsTest() {
    kurvan::dos::InitCriticalErrorHandler();
    InitListings();
    calendar::CurrentDate = {2, 1};
    if (const char* p = std::getenv("KURVAN_PRINTER")) savedPrinter_ = p;
  }
  ~ListingsTest() override {
    if (savedPrinter_.empty())
      ::unsetenv("KURVAN_PRINTER");
    else
      ::setenv("KURVAN_PRINTER", savedPrinter_.c_str(), 1);
  }
  void Open(const std::string& file, const std::vector<StockRecord>& recs) {
    store::test::WriteAll(dir_.File(file), store::test::EncodedFile(recs));
    store::Exchange.fileName = file;
    calendar::CurrentYear = store::YearOfFileName(file, calendar::CurrentYear);
    calendar::BuildCalendar(calendar::CurrentYear);
    store::IndexClear();
    store::IndexLoad();
    store::OpenExchange();
    ASSERT_TRUE(store::Exchange.loaded);
  }
  // The two date dialogs: a typed date, or Return for the one shown.
  void Period(const std::string& first, const std::string& last) {
    for (const std::string& d : {first, last}) {
      keys().Type(d);
      keys().Push(tui::KeyEnter);
    }
  }
  // The item of "Ausgabeeinheit" by its hot letter: B screen, D printer, E file.
  void Unit(char hot) { keys().Push(CharKey(static_cast<unsigned char>(hot))); }
  void Printer(const std::string& command) { ::setenv("KURVAN_PRINTER", command.c_str(), 1); }
  // Whether any screen seen at a wait for a key showed the text (UTF-8) in a row.
  bool Seen(const std::string& utf8) const {
    for (const auto& screen : screens_)
      for (const auto& row : screen)
        if (platform::Cp437ToUtf8(row).find(utf8) != std::string::npos) return true;
    return false;
  }
  void WatchScreens() { store::test::g_screens = &screens_; }
  void ListAWholeYearOfAllStocks(int stocks);

  std::vector<std::vector<std::string>> screens_;
  std::string savedPrinter_;
};

TEST_F(ListingsTest, OneStockToAFile) {
  Open("KURS.024", {Baecker()});
  Pick(1);
  Period("02.01", "09.01");
  Unit('e');
  PickName("BAECKER");
  ListOneStock();
  AllKeysUsed();
  EXPECT_EQ(FileText(dir_.File("BAECKER.LST")), kBaeckerListing);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(tui::HelpContext, 2);
  EXPECT_EQ(store::Exchange.currentStock, 0);
  EXPECT_EQ(ListingPeriod.first, (DayMonth{2, 1}));
  EXPECT_EQ(ListingPeriod.last, (DayMonth{9, 1}));
}

TEST_F(ListingsTest, OneStockToThePrinter) {
  Open("KURS.024", {Baecker()});
  Printer("sh -c 'cat > \"" + dir_.File("job.txt") + "\"'");
  Pick(1);
  Period("02.01", "09.01");
  Unit('d');
  ListOneStock();
  AllKeysUsed();
  // A printer listing begins with an empty line.
  EXPECT_EQ(FileText(dir_.File("job.txt")), "\n" + kBaeckerListing);
  EXPECT_TRUE(messages_.empty());
}

// 7 stocks over the 20 trading days of January 2024: 140 lines grouped by day, a new
// page after every 60th line (the first in the middle of a day), the extremes running on
// through the whole period.
TEST_F(ListingsTest, AllStocksToAFile) {
  std::vector<StockRecord> recs;
  for (int n = 0; n < 7; ++n) {
    StockRecord r;
    r.SetName("Aktie " + std::to_string(n));
    r.kind = static_cast<std::uint16_t>(n + 1);
    recs.push_back(r);
  }
  recs[0].Price(2, 1) = store::Real48(10);
  recs[0].Price(24, 1) = store::Real48(12.5);
  recs[0].Price(25, 1) = store::Real48(25);
  Open("ALLE.024", recs);
  Period("02.01", "29.01");
  Unit('e');
  PickName("ALLE");
  ListAllStocks();
  AllKeysUsed();

  const char* days[] = {" 2. 1", " 3. 1", " 4. 1", " 5. 1", " 8. 1", " 9. 1", "10. 1", "11. 1", "12. 1", "15. 1",
                        "16. 1", "17. 1", "18. 1", "19. 1", "22. 1", "23. 1", "24. 1", "25. 1", "26. 1", "29. 1"};
  const char* kinds[] = {"ST", "VZ", "G ", "OS", "O ", "I ", "DM"};
  struct Values {
    const char *price, *change, *low, *high;
  };
  auto stock0 = [](int day) -> Values {
    if (day == 0) return {"10,00", "0,00", "10,00", "10,00"};
    if (day < 16) return {"0,00", "0,00", "10,00", "10,00"};
    if (day == 16) return {"12,50", "0,00", "10,00", "12,50"};
    if (day == 17) return {"25,00", "100,00", "10,00", "25,00"};
    return {"0,00", "0,00", "10,00", "25,00"};
  };
  std::string expected;
  int lines = 0;
  for (int day = 0; day < 20; ++day)
    for (int n = 0; n < 7; ++n) {
      if (lines % 60 == 0) expected += Header("ALLE", "2024", lines / 60 + 1);
      const Values v = n == 0 ? stock0(day) : Values{"0,00", "0,00", "0,00", "0,00"};
      expected += Line(days[day], "Aktie " + std::to_string(n), v.price, v.change, kinds[n], v.low, v.high);
      ++lines;
    }
  EXPECT_EQ(FileText(dir_.File("ALLE.LST")), expected);
  EXPECT_EQ(store::Exchange.currentStock, 0);
  EXPECT_EQ(store::Exchange.record, recs[0]);
}

// A whole year of stocks with prices on some days only, on holidays and weekends too,
// and below 0: the listing runs through many blocks of days and must write every line
// as the line of that stock alone (extremes from 1 January) writes it. Few stocks, and
// enough for the exchange to be read in whole groups of records and a rest.
TEST_F(ListingsTest, AllStocksForAWholeYearAsEachStockAlone) { ListAWholeYearOfAllStocks(9); }
TEST_F(ListingsTest, AllStocksForAWholeYearInWholeGroupsOfRecords) { ListAWholeYearOfAllStocks(37); }

void ListingsTest::ListAWholeYearOfAllStocks(int stocks) {
  std::mt19937 random(24);
  std::vector<StockRecord> recs;
  for (int n = 0; n < stocks; ++n) {
    StockRecord r;
    r.SetName(n % 3 ? "Aktie " + std::to_string(n) : std::string("Müller Öl "_cp) + std::to_string(n));
    r.kind = static_cast<std::uint16_t>(n);  // 0: no kind
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d)
        if (random() % 4 != 0) {
          const double price = static_cast<double>(random() % 400000) / 100.0 - 50;
          r.Price(d, m) = store::Real48(price > -10 && price < 0 ? 0 : price);
        }
    recs.push_back(r);
  }
  Open("JAHR.024", recs);
  Period("01.01", "31.12");
  Unit('e');
  PickName("JAHR");
  ListAllStocks();
  AllKeysUsed();

  std::string cp437;
  int lines = 0;
  for (const DayMonth d : ListingDays(ListingPeriod.first, ListingPeriod.last))
    for (const StockRecord& r : recs) {
      if (lines % LinesPerPage == 0) cp437 += ListingHeader("JAHR.024", lines / LinesPerPage + 1);
      cp437 += ListingLine(r, d);
      ++lines;
    }
  EXPECT_GT(lines, stocks * 200);  // the year's trading days
  std::string expected;
  platform::AppendCp437TextAsUtf8(expected, cp437);
  const std::string file = FileText(dir_.File("JAHR.LST"));
  const auto differ = std::mismatch(file.begin(), file.end(), expected.begin(), expected.end());
  EXPECT_TRUE(file == expected) << "from byte " << differ.first - file.begin() << ": "
                                << file.substr(static_cast<std::size_t>(differ.first - file.begin()), 200)
                                << "\n expected: "
                                << expected.substr(static_cast<std::size_t>(differ.second - expected.begin()), 200);
}

// A listing file of several output blocks, converted text and lines put in place taking
// turns: every byte arrives once, in order.
TEST_F(ListingsTest, AListingFileOfManyBlocks) {
  ListingFile file(dir_.File("BLOCKS.LST"));
  ASSERT_EQ(file.result(), dos::kOk);
  std::string expected;
  for (int n = 0; expected.size() < 3 * ListingFile::kWriteBlock; ++n) {
    if (n % 7 == 0) {
      ASSERT_EQ(file.Write("\fB\x94rse " + std::to_string(n) + "\n"), dos::kOk);
      expected += "\fBörse " + std::to_string(n) + "\n";
    } else {
      const std::string line = "Zeile " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 50), '.') + "\n";
      char* room = file.Room(kMaxLineUtf8);
      ASSERT_NE(room, nullptr);
      line.copy(room, line.size());
      ASSERT_EQ(file.Commit(room + line.size()), dos::kOk);
      expected += line;
    }
  }
  ASSERT_EQ(file.Close(), dos::kOk);
  EXPECT_TRUE(FileText(dir_.File("BLOCKS.LST")) == expected);
}

// A period in the middle of the year over records changed in the record cache and a
// stock that exists only there: every line as the line of that stock alone writes it,
// with the lowest and highest price counted from 1 January (a Sunday's price before the
// period included).
TEST_F(ListingsTest, AllStocksFromTheCacheInTheMiddleOfTheYear) {
  std::vector<StockRecord> recs;
  for (int n = 0; n < 3; ++n) {
    StockRecord r;
    r.SetName("Aktie " + std::to_string(n));
    r.Price(10, 3) = store::Real48(50 + n);
    r.Price(14, 3) = store::Real48(70);
    r.Price(18, 3) = store::Real48(60);
    recs.push_back(r);
  }
  Open("MITTE.024", recs);
  recs[1].SetName("Geändert"_cp);
  recs[1].kind = 4;
  recs[1].Price(3, 2) = store::Real48(5);  // a Saturday
  recs[1].Price(15, 3) = store::Real48(80);
  store::WriteStock(recs[1], 1);
  StockRecord added;
  added.SetName("Neu");
  added.Price(15, 3) = store::Real48(1);
  added.Price(19, 3) = store::Real48(2);
  recs.push_back(added);
  store::Exchange.lastStock = 3;
  store::WriteStock(added, 3);
  Period("15.03", "20.03");
  Unit('e');
  PickName("MITTE");
  ListAllStocks();
  AllKeysUsed();

  std::string cp437 = ListingHeader("MITTE.024", 1);
  for (const DayMonth d : ListingDays({15, 3}, {20, 3}))
    for (const StockRecord& r : recs) cp437 += ListingLine(r, d);
  std::string expected;
  platform::AppendCp437TextAsUtf8(expected, cp437);
  EXPECT_EQ(FileText(dir_.File("MITTE.LST")), expected);
  EXPECT_EQ(store::Exchange.currentStock, 0);
  EXPECT_EQ(store::Exchange.record, recs[0]);
}

// Days from a Saturday with a price (the date dialogs move a period to a trading day,
// the lines of a day need not): Monday's change is against Friday, the trading day
// before, not against the first day.
TEST_F(ListingsTest, AllStocksFromADayThatIsNoTradingDay) {
  std::vector<StockRecord> recs;
  for (int n = 0; n < 2; ++n) {
    StockRecord r;
    r.SetName("Aktie " + std::to_string(n));
    r.Price(15, 3) = store::Real48(40 + n);  // Friday
    r.Price(16, 3) = store::Real48(80);      // Saturday
    r.Price(18, 3) = store::Real48(50);
    r.Price(19, 3) = store::Real48(55 + n);
    recs.push_back(r);
  }
  Open("SAMSTAG.024", recs);
  const std::vector<DayMonth> days = ListingDays({16, 3}, {19, 3});
  ASSERT_EQ(days.size(), 3u);
  const PeriodPrices prices(2, days);
  StocksDay day(prices);
  for (const DayMonth d : days) {
    day.Start(d);
    for (int n = 0; n < 2; ++n) {
      std::string line;
      day.AppendLine(line, n);
      EXPECT_EQ(line, ListingLine(recs[static_cast<std::size_t>(n)], d)) << d.day << "." << d.month;
    }
  }
}

TEST_F(ListingsTest, AllStocksOfAnExchangeWithoutStocks) {
  LoadExchange(0, "LEER.024");
  Period("", "");
  Unit('e');
  PickName("LEER");
  ListAllStocks();
  AllKeysUsed();
  EXPECT_EQ(FileText(dir_.File("LEER.LST")), "");
  EXPECT_EQ(store::Exchange.currentStock, -1);
}

// On the screen: a key holds the listing until the next key, Esc stops it, and the
// window stays until one more key.
TEST_F(ListingsTest, OnTheScreenAKeyPausesAndEscStops) {
  Open("KURS.024", {Baecker()});
  WatchScreens();
  Pick(1);
  Period("02.01", "09.01");
  Unit('b');
  keys().Push({CharKey('x'), CharKey('y'), tui::KeyEsc, tui::KeyEnter});
  ListOneStock();
  AllKeysUsed();
  ASSERT_GE(screens_.size(), 3u);
  // Columns 3 to 76 of a row: the window's text area.
  const auto text = [](const std::vector<std::string>& screen, int row) {
    return platform::Cp437ToUtf8(screen[static_cast<std::size_t>(row - 1)].substr(2, 74));
  };
  // Waits for a key: "x" and "y" after the first line, Esc and Return after the second.
  const auto& paused = screens_[screens_.size() - 3];
  const auto& last = screens_.back();
  EXPECT_NE(platform::Cp437ToUtf8(last[2]).find(" Drucken "), std::string::npos);
  EXPECT_EQ(text(last, 4), "Börse: KURS   Jahr: 2024" + std::string(35, ' ') + "Seite   1      ");
  const std::string first = Line(" 2. 1", "Bäcker AG", "10,00", "0,00", "£ ", "3,00", "10,00");
  const std::string second = Line(" 3. 1", "Bäcker AG", "12,50", "25,00", "£ ", "3,00", "12,50");
  EXPECT_EQ(text(paused, 8), first.substr(0, first.size() - 1));
  EXPECT_EQ(text(paused, 9), std::string(74, ' '));
  EXPECT_EQ(text(last, 9), second.substr(0, second.size() - 1));
  EXPECT_EQ(text(last, 10), std::string(74, ' '));
  EXPECT_EQ(tui::HelpContext, 2);
}

TEST_F(ListingsTest, BackingOutListsNothing) {
  Open("KURS.024", {Baecker()});
  keys().Push(tui::KeyEsc);  // no stock: a beep
  ListOneStock();
  Pick(1);
  Period("", "");
  keys().Push(tui::KeyEsc);  // no output unit
  ListOneStock();
  AllKeysUsed();
  EXPECT_EQ(keys().Bells(), 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"KURS.024", "KURS.HSH"}));
  EXPECT_TRUE(messages_.empty());
}

// A printer that never becomes ready: Space in the box tries again, "A" gives up; the
// listing then says so and ends without output.
TEST_F(ListingsTest, APrinterThatIsNotReady) {
  Open("KURS.024", {Baecker()});
  WatchScreens();
  Printer(dir_.File("kein-drucker"));
  Pick(1);
  Period("", "");
  Unit('d');
  keys().PushAnswer(CharKey(' '));
  keys().PushAnswer(CharKey('a'));
  keys().PushAnswer(tui::KeyEsc);  // message 6 (a key seen earlier would stop the listing)
  ListOneStock();
  AllKeysUsed();
  EXPECT_TRUE(Seen("Drucker ist nicht bereit.  Überprüfen Sie LPT1"));
  EXPECT_EQ(messages_, std::vector<int>{6});
  EXPECT_EQ(tui::HelpContext, 2);
}

// A printer command that takes the whole listing and then fails: the job is not done.
TEST_F(ListingsTest, APrinterJobThatFails) {
  Open("KURS.024", {Baecker()});
  Printer("sh -c 'cat >/dev/null; exit 1'");
  Pick(1);
  Period("02.01", "09.01");
  Unit('d');
  keys().PushAnswer(tui::KeyEsc);  // message 6 (a key seen earlier would stop the listing)
  ListOneStock();
  AllKeysUsed();
  EXPECT_EQ(messages_, std::vector<int>{6});
}

// A file that cannot be made or written whole: the cause is told and no file is left
// behind.
TEST_F(ListingsTest, AFileThatCannotBeWritten) {
  struct Case {
    const char* name;
    dos::FileOp op;
    int err;
    bool box;  // the critical-error box tells and asks ("A" gives up)
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"write-protected", dos::FileOp::Create, EROFS, true, {}},
      {"full", dos::FileOp::Write, ENOSPC, false, {4}},
  };
  Open("KURS.024", {Baecker()});
  for (const Case& c : cases) {
    ClearMessages();
    Pick(1);
    Period("", "");
    Unit('e');
    PickName("LISTE");
    if (c.box) keys().PushAnswer(CharKey('a'));
    if (!c.messages.empty()) keys().PushAnswer(tui::KeyEsc);
    dos::InjectFileFault(c.op, c.err);
    ListOneStock();
    dos::ClearFileFaults();
    AllKeysUsed();
    EXPECT_EQ(messages_, c.messages) << c.name;
    EXPECT_EQ(Files(), (std::vector<std::string>{"KURS.024", "KURS.HSH"})) << c.name;
  }
}

// The exchange's directory has gone: Esc in the file picker leaves the name KURVAN.LST
// there, which cannot be made (message 1: not there).
TEST_F(ListingsTest, AFileInADirectoryThatHasGone) {
  Open("KURS.024", {Baecker()});
  store::Exchange.path = dir_.File("weg") + "/";
  Pick(1);
  Period("", "");
  Unit('e');
  keys().Push({tui::KeyEsc, tui::KeyEsc});  // the picker, then message 1
  ListOneStock();
  AllKeysUsed();
  EXPECT_EQ(messages_, std::vector<int>{1});
  EXPECT_FALSE(Exists("weg"));
}

}  // namespace
}  // namespace kurvan::listings
