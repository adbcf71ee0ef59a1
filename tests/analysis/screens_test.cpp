// The analysis screens: the one-stock window cell by cell, its keys and the statistics
// chord, the all-stocks list with its trend cache, date changes and an empty exchange.
#include "analysis/screens/analysisscreens.h"

#include <cstdio>

#include "app/commands.h"
#include "app/mainmenu.h"
#include "support/exchange_screens.h"
#include "tui/helpcontext.h"

namespace kurvan::store::test {
namespace {

using analysis::AnalyseAllStocks;
using analysis::AnalyseOneStock;
using analysis::AnalysisEndDate;
using calendar::DayMonth;
using namespace platform::literals;

// Rising every day of February and on 1 March; flat; falling.
StockRecord Rising(const std::string& name) {
  // The thirty prices climb without a break, from 101 on 1 February to 129 on the 29th and 131 on
  // 1 March. Weekends get a price too, so the loop needs no calendar.
  StockRecord r = NewStock(name, 1);
  for (int d = 1; d <= 29; ++d) r.Price(d, 2) = Real48(100 + d);
  r.Price(1, 3) = Real48(131);
  return r;
}
StockRecord Flat(const std::string& name) {
  StockRecord r = NewStock(name, 1);
  // The last price stands on 29 February. A test whose end date is 1 March therefore meets a day
  // without a price.
  for (int d = 1; d <= 29; ++d) r.Price(d, 2) = Real48(100);
  return r;
}

class AnalysisScreenTest : public ScreenTest {
 protected:
  // InitAnalysis sets AnalysisEndDate back to day 0, so a date remembered by an earlier test is
  // not offered in the next one.
  AnalysisScreenTest() { analysis::InitAnalysis(); }
  // The trend word of a record up to a date, as the statistics give it.
  static std::string TrendOf(const StockRecord& r, DayMonth end) {
    // ComputeStatistics takes its end date from the global AnalysisEndDate, not from a parameter,
    // so the date is swapped in and put back afterwards; the tests also check that global.
    // AnalysisStats is not restored: after a call it holds the figures of r.
    const DayMonth saved = AnalysisEndDate;
    AnalysisEndDate = end;
    analysis::ComputeStatistics(r);
    const std::string word = analysis::TrendWord(analysis::RateTrend(r));
    AnalysisEndDate = saved;
    return word;
  }
};

// The expected text and attributes are built row by row and compared with the snapshot taken while
// the window waited for its key. Pick(2) lands on Beta, which was opened third but is second by
// name; currentStock then holds 2, its place in the order of opening counted from 0.
TEST_F(AnalysisScreenTest, OneStockWindowCellByCell) {
  // Beta has no price on Friday 1 March: the period ends on Thursday 29 February.
  Open({Rising("Gamma"), NewStock("Alpha", 1), Flat("Beta")});
  Pick(2);
  console_.Push({tui::KeyEnter, tui::KeyEsc});  // the date offered, then leave
  AnalyseOneStock();
  EXPECT_EQ(console_.KeysLeft(), 0u);
  EXPECT_EQ(AnalysisEndDate, (DayMonth{29, 2}));
  EXPECT_EQ(Exchange.currentStock, 2);
  const testing::Snapshot& s = ScreenOf(7);
  const std::string blank = Row({});
  const std::string plain = Row({}, 'w');
  // Every row starts blank in the plain colour, and only the rows that carry text are replaced.
  // Index 0 is screen row 4 and position 1 is column 3, the origin given to CellsMatch, so text[9]
  // is screen row 13 and position 20 is column 22.
  std::vector<std::string> text(19, blank), attrs(19, plain);
  text[1] = Row({{16, "(Zugrundeliegende Daten vom 02.01 bis 29.02)"}});
  attrs[1] = Row({{16, Cells(44, 'q')}}, 'w');
  text[7] = Row({{50, "Tendenz"}});
  attrs[7] = Row({{50, Cells(7, 'q')}}, 'w');
  text[9] = Row({{20, "Beta"}, {50, TrendOf(Flat("Beta"), {29, 2})}});
  // The highlight runs over 57 cells from position 20, so it covers the gap between name and trend
  // word as well as both texts.
  attrs[9] = Row({{20, Cells(57, 'h')}}, 'w');
  text[17] = Row({{35, "Ohne Gewähr"_cp}});
  attrs[17] = Row({{35, Cells(11, 'q')}}, 'w');
  EXPECT_TRUE(testing::CellsMatch(s, 4, 3, text, attrs, kColourLetters));
  EXPECT_EQ(s.Text(3).find(" Analyse "), 35u);
  EXPECT_NE(s.Text(2).find("Analyse"), std::string::npos);
  EXPECT_TRUE(s.CursorHidden());
  // The help topic seen at the window's wait was 7; after leaving, the value must be back at 2.
  EXPECT_EQ(tui::HelpContext, 2);
}

TEST_F(AnalysisScreenTest, OneStockKeys) {
  Open({Rising("Aufwärts"_cp), Flat("Flach")});
  // Aufwärts up to 1 March, then D to 15 February, then A to Flach (which clears the
  // longer word), a key outside the table, and a picker left without choice.
  Pick(1);
  console_.Push(tui::KeyEnter);
  console_.Push(CharKey('d'));
  console_.Type("15.02");
  console_.Push(tui::KeyEnter);
  // F2 opens the same picker as the letter A does further down, so both ways in are covered.
  console_.Push(tui::KeyF2);
  Pick(2);
  // The first Esc leaves the picker that A opened, the second leaves the analysis window. The
  // single bell expected below belongs to the abandoned picker, so x must stay silent.
  console_.Push({CharKey('x'), CharKey('a'), tui::KeyEsc, tui::KeyEsc});
  const int bellsBefore = console_.Bells();
  AnalyseOneStock();
  EXPECT_EQ(console_.KeysLeft(), 0u);
  EXPECT_EQ(console_.Bells() - bellsBefore, 1);
  // Topics and screens are recorded side by side, one pair for each wait, so index i joins them.
  // The pointers refer into console_.screens and are valid only until the clear() below.
  std::vector<const testing::Snapshot*> screens;
  for (std::size_t i = 0; i < console_.screens.size(); ++i)
    if (console_.helpTopics[i] == 7) screens.push_back(&console_.screens[i]);
  ASSERT_EQ(screens.size(), 5u);
  // Cuts out the highlighted stretch of the result row. Index 21 is window position 20, so the
  // name at 20 becomes position 1 here and the trend word at 50 becomes 31.
  auto line = [](const testing::Snapshot* s) { return s->Text(13).substr(21, 56); };
  const std::string rising1 = TrendOf(Rising("x"), {1, 3}), rising15 = TrendOf(Rising("x"), {15, 2});
  const std::string flat15 = TrendOf(Flat("x"), {15, 2});
  EXPECT_EQ(line(screens[0]), Row({{1, "Aufwärts"_cp}, {31, rising1}}, ' ', 56));
  EXPECT_EQ(screens[0]->Text(5).substr(17, 44), "(Zugrundeliegende Daten vom 02.01 bis 01.03)");
  EXPECT_EQ(line(screens[1]), Row({{1, "Aufwärts"_cp}, {31, rising15}}, ' ', 56));
  EXPECT_EQ(screens[1]->Text(5).substr(17, 44), "(Zugrundeliegende Daten vom 02.01 bis 15.02)");
  EXPECT_EQ(line(screens[2]), Row({{1, "Flach"}, {31, flat15}}, ' ', 56));
  EXPECT_EQ(screens[3]->cells, screens[2]->cells);  // x: drawn again, unchanged
  EXPECT_EQ(screens[4]->cells, screens[2]->cells);  // no stock chosen: a beep
  EXPECT_EQ(Exchange.currentStock, 1);

  // The next analysis offers the date used last.
  console_.screens.clear();
  // Both lists have to be emptied together, otherwise index i would pair a topic with the wrong
  // screen and ScreenOf could not be relied on for the second run.
  console_.helpTopics.clear();
  Pick(1);
  console_.Push({tui::KeyEnter, tui::KeyEsc});
  AnalyseOneStock();
  // Topic 99 is the date dialog. It offers 15.02 although the last price of the stock picked here
  // is on 1 March, so the remembered date wins over the record.
  EXPECT_EQ(ScreenOf(99).Text(16).substr(40, 5), "15.02");
}

TEST_F(AnalysisScreenTest, PickerLeftWithoutChoiceEndsBeforeTheWindow) {
  Open({Flat("Flach")});
  console_.Push(tui::KeyEsc);
  const int bellsBefore = console_.Bells();
  AnalyseOneStock();
  EXPECT_EQ(console_.Bells() - bellsBefore, 1);
  // The picker is the one screen ever waited on: neither the date dialog nor the analysis window
  // opens, and the end date stays unset at day 0.
  EXPECT_EQ(console_.screens.size(), 1u);
  EXPECT_EQ(AnalysisEndDate.day, 0);
  EXPECT_EQ(tui::HelpContext, 2);
  EXPECT_FALSE(testing::TakeSnapshot().CursorHidden());
}

// The chord reads ahead in the keyboard queue, so these keys come from the plain script.
class StatisticsChordTest : public AnalysisScreenTest {
 protected:
  // Replaces the console with the plain key script and lets g_screens point at this fixture's own
  // list, where InfoSeen and the tests look for the recorded screens.
  StatisticsChordTest() {
    platform::SetConsole(&keys());
    g_screens = &screens_;
  }
  // Looks through every recorded screen, not just the last, since the Info window is closed again
  // before the analysis returns. Index 2 is the screen row that carries its title.
  bool InfoSeen() const {
    for (const auto& rows : screens_)
      if (rows[2].find(" Info ") != std::string::npos) return true;
    return false;
  }
  std::vector<std::vector<std::string>> screens_;
};

TEST_F(StatisticsChordTest, InfoWindowOfAStockWithoutPrices) {
  Open({NewStock("Leer", 1)});
  // The two Enter keys take the stock and the date, the two chord keys open the Info window, and
  // the two Esc keys close first that window and then the analysis.
  keys().Push({tui::KeyEnter, tui::KeyEnter, analysis::StatsKeyFirst, analysis::StatsKeySecond, tui::KeyEsc,
               tui::KeyEsc});
  AnalyseOneStock();
  AllKeysUsed();
  auto info = std::find_if(screens_.begin(), screens_.end(),
                           [](const auto& rows) { return rows[2].find(" Info ") != std::string::npos; });
  ASSERT_NE(info, screens_.end());
  const std::string zeros = "   0.00";
  // Builds one row of numbered averages. Each entry takes 12 characters, five for the number with
  // its dot and seven for the value, so six entries fill 72 of the 76 columns.
  auto averages = [&](int first, int last) {
    std::string row;
    for (int i = first; i <= last; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%4d.", i);
      row += number + zeros;
    }
    return row;
  };
  // Without a price the minimum and the rises and falls keep their huge starting value, while the
  // maximum ends at 0.
  std::vector<std::string> want = {
      "Minimum           9999999.99, Maximum    0.00, Mittelwert           0.00",
      "Maximale Steigung 9999999.99, Gefälle 9999999.99, Varianz              0.00"_cp,
      "Minimale Steigung 9999999.99, Gefälle 9999999.99, Steigungsmittel      0.00"_cp,
      "Erwartungswert Up    0.00, Wochenmittel                         0.00",
      "",
      averages(1, 6),
      averages(7, 12),
      ""};
  // The 53 weeks need nine rows. The last one starts at 49 and has only five entries, which is why
  // the end is limited to 53.
  for (int first = 1; first <= 53; first += 6) want.push_back(averages(first, std::min(first + 5, 53)));
  want.push_back("Bewertung:   -8");
  want.push_back("");
  ASSERT_EQ(want.size(), 19u);
  for (std::size_t r = 0; r < want.size(); ++r)
    EXPECT_EQ((*info)[3 + r].substr(2, 76), tui::PadRight(want[r], 76)) << "inner row " << r + 1;
}

TEST_F(StatisticsChordTest, TheFirstKeyAloneShowsNothingAndKeepsTheNextKey) {
  struct Case {
    const char* name;
    std::vector<platform::KeyCode> keys;  // after the pick and the date
  };
  // Esc or x after the first key must still reach the analysis window. If the chord swallowed the
  // Esc, no key would be left to leave with.
  const Case cases[] = {
      {"K alone, then Esc leaves", {analysis::StatsKeyFirst, tui::KeyEsc}},
      {"K, another key, then Esc", {analysis::StatsKeyFirst, CharKey('x'), tui::KeyEsc}},
      {"the second key alone", {analysis::StatsKeySecond, tui::KeyEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // InfoSeen searches everything recorded, so screens of the previous case have to go first.
    screens_.clear();
    Open({Flat("Flach")});
    keys().Push({tui::KeyEnter, tui::KeyEnter});
    for (auto k : c.keys) keys().Push(k);
    AnalyseOneStock();
    AllKeysUsed();
    EXPECT_FALSE(InfoSeen());
  }
}

// Counts, at every wait, which stock slot 10 of the trend cache holds.
struct CacheWatch : testing::SteppingConsole {
  bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
    // A timeout of 0 is a mere poll and is not counted. The slot is noted before the key is handed
    // over, so entry k shows the cache as it was when key k was still awaited.
    if (timeoutMs != 0) slot10.push_back(analysis::TrendCache[10].stock);
    return SteppingConsole::ReadKey(key, timeoutMs);
  }
  std::vector<int> slot10;
};

TEST_F(AnalysisScreenTest, AllStocksListCellByCell) {
  Open({Rising("Gamma"), Flat("Alpha"), NewStock("Beta", 1)});
  console_.Push({tui::KeyEnter, tui::KeyDown, tui::KeyEnter, tui::KeyEsc});
  AnalyseAllStocks();
  EXPECT_EQ(console_.KeysLeft(), 0u);
  EXPECT_EQ(console_.helpTopics[1], 8);
  const testing::Snapshot& s = console_.screens[1];
  const std::string title = "══ Name ═════════════ Tendenz ══"_cp;
  // One list line as it should appear: a blank, the name padded to 22, a blank and the trend word,
  // filled up to the inner width of 39.
  auto entry = [](const StockRecord& r) {
    return tui::PadRight(" " + tui::PadRight(r.Name(), 22) + " " + TrendOf(r, {1, 3}), 39);
  };
  const std::vector<std::string> text = {
      "╒"_cp.str() + std::string(3, '\xCD') + title + std::string(4, '\xCD') + "╕"_cp.str(),
      "│"_cp.str() + entry(Rising("Gamma")) + "│"_cp.str(),
      "│"_cp.str() + entry(Flat("Alpha")) + "│"_cp.str(),
      "│"_cp.str() + entry(NewStock("Beta", 1)) + "│"_cp.str(),
      "╘"_cp.str() + std::string(39, '\xCD') + "╛"_cp.str()};
  // The selected first entry is drawn in the list colour, the second in the plain one.
  const std::vector<std::string> attrs = {"", "w" + Cells(39, 'l') + "w", "w" + Cells(39, 'w') + "w"};
  EXPECT_TRUE(testing::CellsMatch(s, 8, 20, text, attrs, kColourLetters));
  EXPECT_EQ(s.Text(5).substr(17, 44), "(Zugrundeliegende Daten vom 02.01 bis 01.03)");
  EXPECT_EQ(s.Text(21).substr(36, 11), "Ohne Gewähr"_cp.str());
  EXPECT_EQ(s.Text(3).find(" Analyse "), 35u);
  // The date dialog's title, as the all-stocks screen spells it.
  EXPECT_NE(console_.screens[0].Text(11).find(" Anaylse "), std::string::npos);
  // The second entry after Down; Return does not end the list.
  EXPECT_EQ(console_.screens[2].Attr(10, 21), kListColour);
  EXPECT_EQ(console_.screens[3].Attr(10, 21), kListColour);
  EXPECT_EQ(tui::HelpContext, 2);
}

TEST_F(AnalysisScreenTest, SixtyStocksShareTheCacheSlots) {
  CacheWatch console;
  platform::SetConsole(&console);
  std::vector<StockRecord> stocks;
  // Odd numbers rise and even ones stay flat, so stock 60 is a flat one.
  for (int i = 1; i <= 60; ++i) stocks.push_back(i % 2 ? Rising("Aktie " + std::to_string(i)) : Flat("Aktie " + std::to_string(i)));
  Open(stocks);
  // Five keys give five waits: the date dialog, the first page, the last page after End, the first
  // page again after Home and the second page after PgDn.
  console.Push({tui::KeyEnter, tui::KeyEnd, tui::KeyHome, tui::KeyPgDn, tui::KeyEsc});
  AnalyseAllStocks();
  EXPECT_EQ(console.KeysLeft(), 0u);
  // Nine rows a page: the first page does not reach stock 10; the last page puts stock
  // 60 into its slot, which stays until the second page brings stock 10 back.
  EXPECT_EQ(console.slot10, (std::vector<int>{-1, -1, 60, 60, 10}));
  // The first entry sits in row 9, so with nine rows a page the last stock is in row 17.
  EXPECT_EQ(console.screens[2].Text(17).substr(20, 31),
            tui::PadRight(" Aktie 60               " + TrendOf(Flat("x"), {29, 2}), 31));
}

TEST_F(AnalysisScreenTest, AnotherDateRecomputesEveryTrend) {
  // Rising through February, falling in the first half of March.
  StockRecord turn = Rising("Wende");
  // The prices drop by 2 a day, from 122 on 4 March to 100 on the 15th.
  for (int d = 4; d <= 15; ++d) turn.Price(d, 3) = Real48(130 - 2 * d);
  Open({turn});
  // Makes 15 March the date offered, so the first list includes the fall and the change to 1 March
  // leaves it out.
  calendar::CurrentDate = {15, 3};
  console_.Push({tui::KeyEnter, CharKey('D')});
  console_.Type("01.03");
  console_.Push({tui::KeyEnter, tui::KeyEsc});
  AnalyseAllStocks();
  EXPECT_EQ(console_.KeysLeft(), 0u);
  const std::string before = TrendOf(turn, {15, 3}), after = TrendOf(turn, {1, 3});
  // With equal words a trend left over in the cache would go unnoticed, so the test insists on two
  // different ones.
  ASSERT_NE(before, after);
  EXPECT_EQ(console_.screens[1].Text(9).substr(20, 32), tui::PadRight(" Wende                  " + before, 32));
  EXPECT_EQ(console_.screens.back().Text(9).substr(20, 32), tui::PadRight(" Wende                  " + after, 32));
  EXPECT_EQ(console_.screens.back().Text(5).substr(17, 44), "(Zugrundeliegende Daten vom 02.01 bis 01.03)");
  EXPECT_EQ(AnalysisEndDate, (DayMonth{1, 3}));
}

TEST_F(AnalysisScreenTest, AllStocksOfAnEmptyExchangeEndsAtOnce) {
  Open({});
  console_.Push(tui::KeyEnter);
  const std::string before = ScreenText(10);
  AnalyseAllStocks();
  EXPECT_EQ(console_.KeysLeft(), 0u);
  // The list never opens, and the date dialog has given back what it covered.
  EXPECT_EQ(ScreenText(10), before);
  EXPECT_EQ(tui::HelpContext, 2);
}

TEST_F(AnalysisScreenTest, MainMenuCodesRunThePriceAndAnalysisScreens) {
  struct Case {
    int code;
    std::vector<platform::KeyCode> keys;
    std::vector<std::uint16_t> topics;  // help topic at each wait
  };
  // The topics show which screen each code reached: 12 and 4 for the screens left with a single
  // Esc, and 99 followed by 8 for the date dialog and the all-stocks list.
  const Case cases[] = {
      {app::CmdUpdateOne, {tui::KeyEsc}, {12}},
      {app::CmdUpdateAll, {tui::KeyEsc}, {4}},
      {app::CmdAnalysisOne, {tui::KeyEsc}, {12}},
      {app::CmdAnalysisAll, {tui::KeyEnter, tui::KeyEsc}, {99, 8}},
  };
  Open({Flat("Flach")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The topics are compared as a whole list, so those of the previous code must not remain.
    console_.helpTopics.clear();
    for (auto k : c.keys) console_.Push(k);
    EXPECT_EQ(app::DispatchCommand(c.code, 13), app::MenuAfter::Collapsed);
    EXPECT_EQ(console_.helpTopics, c.topics);
  }
}

}  // namespace
}  // namespace kurvan::store::test
