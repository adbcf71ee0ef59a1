// The price update of one stock and of all stocks: the window cell by cell, every key of
// the key table, the price field's range, and the exchange file byte by byte afterwards.
#include "calendar/screens/priceupdate.h"

#include "support/exchange_screens.h"
#include "tui/helpcontext.h"

namespace kurvan::store::test {
namespace {

using calendar::AutoAdvance;
using calendar::CurrentDate;
using calendar::DayMonth;
using calendar::HolidayMode;
using calendar::UpdateAllStocks;
using calendar::UpdateOneStock;
using namespace platform::literals;

class PriceUpdateTest : public ScreenTest {
 protected:
  PriceUpdateTest() { AutoAdvance = 1; }
  void RunOne() { UpdateOneStock(Exchange.currentStock, Exchange.record); }
  void RunAll() { UpdateAllStocks(Exchange.currentStock, Exchange.record); }
  void Digits(const std::string& text) {
    console_.Type(text);
    console_.Push(tui::KeyEnter);
  }
  std::uint8_t BlockShape() {
    tui::CursorBlock();
    return platform::Video().cursorFirst;
  }
};

// "12,50" as the price rows show it: ten places and three blanks.
std::string PriceCell(const char* text) { return std::string(10 - std::strlen(text), ' ') + text + "   "; }

TEST_F(PriceUpdateTest, OneStockWindowCellByCell) {
  Open({NewStock("Gamma", 1), NewStock("Alpha", 1), Priced("Beta", {{29, 2, 10.5}, {1, 3, 11}})});
  Pick(2);  // Alpha, Beta, Gamma: Beta is stock 2
  console_.Push(tui::KeyEsc);
  RunOne();
  EXPECT_EQ(Exchange.currentStock, 2);
  const testing::Snapshot& s = ScreenOf(3);
  EXPECT_EQ(s.Text(3).substr(1, 78), "╒"_cp.str() + std::string(30, '\xCD') + " Aktualisieren " +
                                         std::string(31, '\xCD') + "╕"_cp.str());
  const std::string blank = Row({});
  const std::vector<std::string> text = {
      blank,
      Row({{29, "Mi 28.2 "}, {41, "Do 29.2 "}, {53, "Fr  1.3 "}}),
      blank, blank, blank, blank,
      Row({{5, "Beta                "}, {26, PriceCell("0,00")}, {38, PriceCell("10,50")}, {50, PriceCell("11,00")}}),
      blank, blank, blank, blank, blank, blank, blank,
      Row({{15, "Eingabe des Kurses mit          <Eingabe>"}}),
      blank,
      Row({{15, "vorhergehender Börsentag mit    <Pfeil links>"_cp}}),
      Row({{15, "nächster Börsentag mit          <Pfeil rechts>"_cp}}),
      blank};
  const std::string plain = Row({}, 'w');
  const std::vector<std::string> attrs = {
      plain,
      Row({{29, Cells(8, 'q')}, {41, Cells(8, 'q')}, {53, Cells(8, 'h')}}, 'w'),
      plain, plain, plain, plain,
      Row({{5, Cells(20, 'h')}, {26, Cells(12, 'q')}, {38, Cells(12, 'q')}, {50, Cells(13, 'h')}}, 'w'),
      plain, plain, plain, plain, plain, plain, plain,
      Row({{15, Cells(41, 'p')}}, 'w'),
      plain,
      Row({{15, Cells(45, 'p')}}, 'w'),
      Row({{15, Cells(46, 'p')}}, 'w'),
      plain};
  EXPECT_TRUE(testing::CellsMatch(s, 4, 3, text, attrs, kColourLetters));
  EXPECT_NE(s.Text(2).find("Kurs eingeben"), std::string::npos);
  EXPECT_EQ(s.cursorRow, 10);
  EXPECT_EQ(s.cursorCol, 52);
  EXPECT_EQ(s.cursorFirst, BlockShape());
  EXPECT_EQ(tui::HelpContext, 2);
  EXPECT_EQ(console_.KeysLeft(), 0u);
  EXPECT_EQ(Closed(), EncodedFile(stocks_));  // nothing typed, nothing changed
}

// Keys of the one-stock update on Beta (stock 0, the only stock); the date starts on
// Friday 1 March 2024 with Beta priced 10,50 on Thursday 29 February.
TEST_F(PriceUpdateTest, KeyTable) {
  struct Case {
    const char* name;
    DayMonth start;
    std::vector<platform::KeyCode> keys;  // after the pick, before Esc
    const char* typed;                     // typed after keys, then Enter (nullptr: nothing)
    std::vector<std::tuple<int, int, double>> prices;  // Beta afterwards
    DayMonth end;
    int bells;
    std::uint8_t autoAdvance = 1;
    std::uint8_t mode = 0;
  };
  const std::tuple<int, int, double> before = {29, 2, 10.5};
  const Case cases[] = {
      {"digits and Enter store and move to Monday", {1, 3}, {}, "12", {before, {1, 3, 12}}, {4, 3}, 0},
      {"a decimal comma", {1, 3}, {}, "12,25", {before, {1, 3, 12.25}}, {4, 3}, 0},
      {"Enter offers the day before, Enter stores it", {1, 3}, {tui::KeyEnter, tui::KeyEnter}, nullptr, {before, {1, 3, 10.5}}, {4, 3}, 0},
      {"Enter keeps the day's own price", {29, 2}, {tui::KeyEnter, tui::KeyEnter}, nullptr, {before}, {1, 3}, 0},
      {"Enter, a typed price replaces the default", {1, 3}, {tui::KeyEnter}, "7", {before, {1, 3, 7}}, {4, 3}, 0},
      {"Esc in the field stores nothing and still advances", {1, 3}, {CharKey('5'), tui::KeyEsc}, nullptr, {before}, {4, 3}, 0},
      {"without AutoAdvance the date stays", {1, 3}, {}, "9", {before, {1, 3, 9}}, {1, 3}, 0, 0},
      {"Ins switches AutoAdvance off", {1, 3}, {tui::KeyIns}, "9", {before, {1, 3, 9}}, {1, 3}, 0},
      {"Del clears the day's price", {29, 2}, {tui::KeyDel}, nullptr, {}, {29, 2}, 0},
      {"Left and Right move over the weekend", {4, 3}, {tui::KeyLeft, tui::KeyLeft, tui::KeyRight}, nullptr, {before}, {1, 3}, 0},
      {"Left on the first trading day beeps", {2, 1}, {tui::KeyLeft}, nullptr, {before}, {2, 1}, 1},
      {"Right on the last trading day beeps", {31, 12}, {tui::KeyRight}, nullptr, {before}, {31, 12}, 1},
      {"Enter on the last trading day stores, beeps, stays", {31, 12}, {}, "4", {before, {31, 12, 4}}, {31, 12}, 1},
      {"Ctrl+Enter from mode 2 on a Sunday goes back to Friday", {3, 3}, {tui::KeyCtrlEnter}, nullptr, {before}, {1, 3}, 0, 1, 2},
      {"a Saturday start moves on to Monday", {2, 3}, {}, nullptr, {before}, {4, 3}, 0},
      {"D asks for a date", {1, 3}, {CharKey('d')}, "12.03", {before}, {12, 3}, 0},
      {"F1 asks for a date", {1, 3}, {tui::KeyF1}, "12.03", {before}, {12, 3}, 0},
      {"keys outside the table do nothing", {1, 3}, {CharKey('x'), tui::KeyUp, tui::KeyDown, tui::KeyHome}, nullptr, {before}, {1, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({Priced("Beta", {before})});
    CurrentDate = c.start;
    AutoAdvance = c.autoAdvance;
    HolidayMode = c.mode;
    const int bellsBefore = console_.Bells();
    Pick(1);
    for (auto k : c.keys) console_.Push(k);
    if (c.typed) Digits(c.typed);
    console_.Push(tui::KeyEsc);
    ASSERT_NO_THROW(RunOne()) << testing::ScreenDump();
    EXPECT_EQ(console_.KeysLeft(), 0u);
    EXPECT_EQ(CurrentDate, c.end) << CurrentDate.day << "." << CurrentDate.month;
    EXPECT_EQ(console_.Bells() - bellsBefore, c.bells);
    std::vector<std::tuple<int, int, double>> prices(c.prices.begin(), c.prices.end());
    StockRecord want = NewStock("Beta", 1);
    for (const auto& [d, m, p] : prices) want.Price(d, m) = Real48(p);
    EXPECT_EQ(Closed(), EncodedFile({want}));
    EXPECT_EQ(tui::HelpContext, 2);
  }
}

TEST_F(PriceUpdateTest, FieldRefusesWhatIsNoPrice) {
  const char* refused[] = {"0", "-5", "12,345,6", "99999999", "abc", ""};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    Open({Priced("Beta", {{29, 2, 10.5}})});
    CurrentDate = {1, 3};
    const int bellsBefore = console_.Bells();
    Pick(1);
    console_.Push(tui::KeyEnter);  // the field, with 10,50 offered
    for (int i = 0; i < 5; ++i) console_.Push(tui::KeyDel);
    console_.Type(text);
    console_.Push({tui::KeyEnter, tui::KeyEsc, tui::KeyEsc});  // refused, then left with Esc
    RunOne();
    EXPECT_EQ(console_.KeysLeft(), 0u);
    EXPECT_EQ(console_.Bells() - bellsBefore, 1);
    EXPECT_EQ(Closed(), EncodedFile({Priced("Beta", {{29, 2, 10.5}})}));
  }
}

TEST_F(PriceUpdateTest, FieldStartedByADigitAndByEnter) {
  Open({Priced("Beta", {{29, 2, 10.5}})});
  Pick(1);
  console_.Push({CharKey('7'), tui::KeyEsc, tui::KeyLeft, tui::KeyEnter, tui::KeyEsc, tui::KeyEsc});
  RunOne();
  // Started by 7: the field shows the digit alone, the cursor behind it, the help topic 5.
  const testing::Snapshot& digit = console_.screens[2];
  EXPECT_EQ(console_.helpTopics[2], 5);
  EXPECT_EQ(digit.Text(10).substr(51, 10), "7         ");
  EXPECT_EQ(digit.Attr(10, 52), 0x6E);
  EXPECT_EQ(digit.cursorCol, 53);
  // Started by Enter on 1 March: the day before's 10,50 with two decimals, cursor on its start.
  const testing::Snapshot& enter = console_.screens[5];
  EXPECT_EQ(enter.Text(10).substr(51, 10), "10,50     ");
  EXPECT_EQ(enter.cursorCol, 52);
}

TEST_F(PriceUpdateTest, ChoosingAnotherStockKeepsBothPrices) {
  Open({NewStock("Alpha", 1), NewStock("Beta", 1)});
  Pick(1);
  Digits("5");
  console_.Push(tui::KeyF2);
  Pick(2);
  Digits("6");
  console_.Push(CharKey('a'));
  console_.Push(tui::KeyEsc);  // the picker left without a choice: a beep
  console_.Push(tui::KeyEsc);
  const int bellsBefore = console_.Bells();
  RunOne();
  EXPECT_EQ(console_.Bells() - bellsBefore, 1);
  EXPECT_EQ(Exchange.currentStock, 1);
  EXPECT_EQ(Closed(), EncodedFile({Priced("Alpha", {{1, 3, 5}}), Priced("Beta", {{4, 3, 6}})}));
}

TEST_F(PriceUpdateTest, PickerLeftWithoutChoiceOpensNoWindow) {
  Open({NewStock("Alpha", 1)});
  const std::string before = ScreenText(10);
  console_.Push(tui::KeyEsc);
  const int bellsBefore = console_.Bells();
  RunOne();
  EXPECT_EQ(console_.Bells() - bellsBefore, 1);
  EXPECT_EQ(ScreenText(10), before);
  EXPECT_EQ(console_.screens.size(), 1u);
}

TEST_F(PriceUpdateTest, AllStocksShowsTheNeighbours) {
  Open({Priced("Erste", {{1, 3, 1}}), Priced("Zweite", {{29, 2, 2}}), Priced("Dritte", {{28, 2, 3}})});
  Exchange.currentStock = 0;
  console_.Push({tui::KeyDown, tui::KeyDown, tui::KeyEsc});
  RunAll();
  ASSERT_EQ(console_.screens.size(), 3u);
  const std::string blank = Row({});
  const std::string plain = Row({}, 'w');
  auto stockRow = [](const char* name, const char* p1, const char* p2, const char* p3) {
    return Row({{5, tui::PadRight(name, 20)}, {26, PriceCell(p1)}, {38, PriceCell(p2)}, {50, PriceCell(p3)}});
  };
  const std::string quietRow = Row({{5, Cells(20, 'q')}, {26, Cells(12, 'q')}, {38, Cells(12, 'q')}, {50, Cells(13, 'q')}}, 'w');
  const std::string currentRow = Row({{5, Cells(20, 'h')}, {26, Cells(12, 'q')}, {38, Cells(12, 'q')}, {50, Cells(13, 'h')}}, 'w');
  const std::string cleared = Row({}, '0');
  // On the first stock: rows 4 and 5 are cleared, rows 9 and 10 hold the next two.
  EXPECT_TRUE(testing::CellsMatch(console_.screens[0], 7, 3,
                                  {blank, blank, blank, stockRow("Erste", "0,00", "0,00", "1,00"), blank,
                                   stockRow("Zweite", "0,00", "2,00", "0,00"), stockRow("Dritte", "3,00", "0,00", "0,00")},
                                  {cleared, cleared, plain, currentRow, plain, quietRow, quietRow}, kColourLetters));
  // On the last stock: the two before it above (the cells between the texts keep the
  // attribute of the clearing), rows 9 and 10 cleared.
  const std::string redrawn = Row({{5, Cells(20, 'q')}, {26, Cells(12, 'q')}, {38, Cells(12, 'q')}, {50, Cells(13, 'q')}}, '0');
  EXPECT_TRUE(testing::CellsMatch(console_.screens[2], 7, 3,
                                  {stockRow("Erste", "0,00", "0,00", "1,00"), stockRow("Zweite", "0,00", "2,00", "0,00"),
                                   blank, stockRow("Dritte", "3,00", "0,00", "0,00"), blank, blank, blank},
                                  {redrawn, redrawn, plain, currentRow, plain, cleared, cleared}, kColourLetters));
  EXPECT_EQ(console_.screens[0].Text(15).substr(16, 44), "vorhergehende Aktie mit         <Pfeil hoch>");
  EXPECT_EQ(console_.screens[0].Text(16).substr(16, 46), "nächste Aktie mit               <Pfeil runter>"_cp.str());
  EXPECT_EQ(console_.helpTopics[0], 4);
  EXPECT_EQ(Exchange.currentStock, 2);
}

TEST_F(PriceUpdateTest, AllStocksBeepsAtBothEndsAndWritesBackOnEveryMove) {
  Open({NewStock("Erste", 1), NewStock("Zweite", 1)});
  Exchange.currentStock = 0;
  // A price, Up past the first stock (written back, beep), Down, a price, Down past the
  // last (beep), Del of nothing, Esc.
  Digits("1");
  console_.Push(tui::KeyUp);
  console_.Push(tui::KeyDown);
  Digits("2");
  console_.Push({tui::KeyDown, tui::KeyEsc});
  const int bellsBefore = console_.Bells();
  RunAll();
  EXPECT_EQ(console_.Bells() - bellsBefore, 2);
  EXPECT_EQ(Exchange.currentStock, 1);
  // A key that cannot act leaves the screen as it was.
  EXPECT_EQ(console_.screens[2].cells, console_.screens[3].cells);
  EXPECT_EQ(Closed(), EncodedFile({Priced("Erste", {{1, 3, 1}}), Priced("Zweite", {{4, 3, 2}})}));
}

TEST_F(PriceUpdateTest, AllStocksOnAnEmptyExchangeOnlyBeeps) {
  Open({});
  const int bellsBefore = console_.Bells();
  RunAll();
  EXPECT_EQ(console_.Bells() - bellsBefore, 1);
  EXPECT_TRUE(console_.screens.empty());
}

// A week of prices for each stock, typed as the newcomer types them: digits and Enter,
// Down to the next stock, D to go back to Monday.
TEST_F(PriceUpdateTest, AWeekForEveryStock) {
  Open({NewStock("Alpha", 1), NewStock("Beta", 1), NewStock("Gamma", 1)});
  CurrentDate = {4, 3};
  std::vector<StockRecord> want = stocks_;
  const int days[] = {4, 5, 6, 7, 8};
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < 5; ++i) {
      const int cents = 1000 * (s + 1) + 25 * i;
      Digits(std::to_string(cents / 100) + "," + std::to_string(cents % 100 + 100).substr(1));
      want[static_cast<std::size_t>(s)].Price(days[i], 3) = Real48(cents / 100.0);
    }
    console_.Push({tui::KeyDown, CharKey('d')});
    Digits("04.03");
  }
  console_.Push(tui::KeyEsc);
  RunAll();
  EXPECT_EQ(console_.KeysLeft(), 0u);
  EXPECT_EQ(Closed(), EncodedFile(want));
}

// A price typed just before the program is ended from outside (hang-up) reaches the file.
TEST_F(PriceUpdateTest, APriceTypedBeforeAHangUpIsKept) {
  struct HangUp : testing::SteppingConsole {
    bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
      if (KeysLeft() == 0 && timeoutMs != 0) {
        platform::RequestTermination(1);
        return false;
      }
      return SteppingConsole::ReadKey(key, timeoutMs);
    }
  } console;
  platform::SetConsole(&console);
  Open({NewStock("Alpha", 1), NewStock("Beta", 1)});
  console.Push(tui::KeyEnter);  // picker: Alpha
  console.Type("42");
  console.Push(tui::KeyEnter);
  EXPECT_THROW(RunOne(), platform::HaltRequest);
  platform::RunExitChain();
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_EQ(ReadAll(dir_.File("KURS.024")), EncodedFile({Priced("Alpha", {{1, 3, 42}}), NewStock("Beta", 1)}));
}

}  // namespace
}  // namespace kurvan::store::test
