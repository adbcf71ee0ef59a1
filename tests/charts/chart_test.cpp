// The chart screen on the VGA framebuffer (639 x 479): ystep (479 - 65) div 7 = 59, the
// x axis at y 444, level j at 444 - 59 j; a week of 7 days has xstep 539 div 6 = 89.
// Pictures are checked at the positions these give; keys by what they leave behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/clock.h"
#include "app/commands.h"
#include "app/mainmenu.h"
#include "charts/graph.h"
#include "charts/graphtext.h"
#include "charts/littfont.h"
#include "charts/screens/chart.h"
#include "help/help.h"
#include "platform/framebuffer.h"
#include "store/command_fixture.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "tui/menus.h"
#include "tui/screen.h"

namespace kurvan::charts {
namespace {

using calendar::DayMonth;
using testing::CharKey;

constexpr int kBase = 444;
int Level(int j) { return kBase - 59 * j; }
int WeekX(int i) { return 80 + 89 * i; }

bool Lit(int x, int y) { return getpixel(x, y) != 0; }
int LitIn(int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += Lit(x, y);
  return n;
}

DayMonth D(int day, int month) { return {static_cast<std::int16_t>(day), static_cast<std::int16_t>(month)}; }

class ChartTest : public store::test::CommandTest {
 protected:
  ChartTest() {
    calendar::CurrentYear = 2025;
    calendar::BuildCalendar(2025);
    calendar::HolidayMode = 0;
    GraphText::InitGraphText();
    GraphText::registerFont(LittFont());
    help::HelpShownInGraphics = false;
  }
  ~ChartTest() override {
    closegraph();
    GraphText::InitGraphText();
  }

  // Three stocks; stock 0 gets the prices given by day and month.
  void Stocks(const std::vector<std::pair<DayMonth, double>>& prices) {
    std::vector<store::StockRecord> recs(3);
    const char* names[] = {"ALPHA", "BETA", "GAMMA"};
    for (int i = 0; i < 3; ++i) {
      recs[static_cast<std::size_t>(i)].SetName(names[i]);
      recs[static_cast<std::size_t>(i)].kind = 1;
    }
    for (auto& [d, p] : prices) recs[0].Price(d.day, d.month) = store::Real48(p);
    recs[1].Price(3, 3) = store::Real48(42.0);
    store::test::WriteAll(dir_.File("TEST.025"), store::test::EncodedFile(recs));
    store::Exchange.fileName = "TEST.025";
    ASSERT_EQ(store::OpenExchangeFile(store::Exchange.file, store::Exchange.path + "TEST.025"), 0);
    store::Exchange.loaded = true;
    store::Exchange.lastStock = 2;
    for (int i = 0; i < 3; ++i) store::IndexInsert(recs[static_cast<std::size_t>(i)], i);
    store::Exchange.currentStock = 0;
    store::ReadStock(store::Exchange.record, 0);
  }
  void Graphics() {
    int driver = Detect, mode = 0;
    initgraph(driver, mode, "/");
    ASSERT_EQ(graphresult(), grOk);
  }
  // Runs the chart of a kind with the keys given, then Esc.
  void Run(int kind, std::initializer_list<tui::KeyCode> keys) {
    for (tui::KeyCode k : keys) this->keys().Push(k);
    this->keys().Push(tui::KeyEsc);
    ShowChart(kind);
    AllKeysUsed();
  }
  // Whether some pixel within one of (x, y) is lit (thick lines, rounding).
  static bool Near(int x, int y) { return LitIn(x - 1, y - 1, x + 1, y + 1) > 0; }
};

// Prices 100, 170, -, 120, -, -, 150 in the week from Monday 3 March: min 100 and max 170
// give 70 / 413 per pixel, so 170 lies on level 7 and 120 118 pixels above the axis.
TEST_F(ChartTest, WeekChartFrameCurveDotsAndGaps) {
  Stocks({{D(3, 3), 100}, {D(4, 3), 170}, {D(6, 3), 120}, {D(11, 3), 150}});
  Graphics();
  calendar::CurrentDate = D(3, 3);
  Run(kWeekChart, {});

  // Axes and the filled arrows.
  EXPECT_TRUE(Lit(619, kBase) && Lit(300, kBase) && Lit(80, kBase));
  EXPECT_TRUE(Lit(80, 30) && Lit(80, 200));
  EXPECT_TRUE(Lit(620, kBase) && Lit(623, kBase) && Lit(624, kBase) && Lit(621, kBase - 2));
  EXPECT_FALSE(Lit(626, kBase));
  EXPECT_TRUE(Lit(80, 25) && Lit(80, 28) && Lit(77, 30) && Lit(83, 30));
  EXPECT_FALSE(Lit(80, 23));
  // A tick under each day, nothing between them.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(Lit(WeekX(i), 449)) << "tick " << i;
  EXPECT_EQ(LitIn(81, 446, 168, 450), 0);
  // Eight level ticks with their labels right-aligned before x 70.
  for (int j = 0; j < 8; ++j) {
    EXPECT_TRUE(Lit(75, Level(j)) && Lit(79, Level(j))) << "level " << j;
    EXPECT_GT(LitIn(20, Level(j) - 6, 69, Level(j) + 6), 10) << "label " << j;
  }
  EXPECT_EQ(LitIn(70, 28, 74, kBase + 6), 0);
  // The curve: a line from day 1 to day 2, a gap, a dot on day 4, and no mark for the
  // lone price of the last day.
  EXPECT_TRUE(Near(80, kBase) && Near(169, Level(7)) && LitIn(123, 236, 126, 239) > 0);
  EXPECT_EQ(LitIn(WeekX(2) - 2, 35, WeekX(2) + 2, kBase - 3), 0);
  EXPECT_TRUE(Lit(WeekX(3), 326));
  EXPECT_GE(LitIn(WeekX(3) - 1, 325, WeekX(3) + 1, 327), 3);
  EXPECT_EQ(LitIn(WeekX(3) + 3, 35, WeekX(5) + 44, kBase - 3), 0);
  EXPECT_EQ(LitIn(WeekX(6) - 3, 35, WeekX(6) + 3, kBase - 3), 0);
  EXPECT_EQ(LitIn(WeekX(3) - 3, 35, WeekX(3) - 3, kBase - 3), 0);
  // Date labels, "XX XX.XX" wide, centred under their ticks from y 452.
  GraphText::setStyle(2, 0, 4);
  const int half = GraphText::textWidth("XX XX.XX") / 2;
  for (int i = 0; i < 7; ++i) EXPECT_GT(LitIn(WeekX(i) - half, 452, WeekX(i) + half, 462), 10) << "date " << i;
  EXPECT_EQ(LitIn(WeekX(0) + half + 4, 450, WeekX(1) - half - 4, 470), 0);
  // The titles: stock at the top centre, the period at the bottom right.
  EXPECT_GT(LitIn(250, 0, 390, 20), 20);
  EXPECT_GT(LitIn(400, 479 - 18, 639, 479 - 5), 20);
  EXPECT_TRUE(platform::GraphicsMemory().visualPage == 0);
}

TEST_F(ChartTest, ScalingRules) {
  const double top = store::RoundReal48(9999999.99);
  struct Case {
    const char* what;
    std::vector<double> prices;
    double min, max, scale;
  } cases[] = {
      {"all equal", {100, 100, 0, 100}, 100, 100, store::RoundReal48(1.0E-7)},
      {"all 250", {250, 250}, 200, 250, store::RoundReal48(50.0 / 413)},
      {"none", {0, 0, 0}, 0, 0, store::RoundReal48(1.0E-7)},
      {"top of the range", {top, top}, 0, top, store::RoundReal48(top / 413)},
      {"mixed", {0, 12.5, 0, 80, 40}, 12.5, 80, store::RoundReal48(67.5 / 413)},
      {"below 100", {0.5, 0.5}, 0, 0.5, store::RoundReal48(0.5 / 413)},
  };
  for (const Case& c : cases) {
    const ChartScale s = ScalePrices(c.prices, 59);
    EXPECT_EQ(s.min, c.min) << c.what;
    EXPECT_EQ(s.max, c.max) << c.what;
    EXPECT_EQ(s.scale, c.scale) << c.what;
  }
}

TEST_F(ChartTest, FlatEmptyAndTopPricesStayOnTheScreen) {
  struct Case {
    const char* what;
    double price;
    int levels;      // level ticks drawn
    int curveY;      // where the week's curve lies, 0 for none
  } cases[] = {
      {"all 100", 100, 8, kBase},
      {"no prices", 0, 1, 0},
      {"top of the range", 9999999.99, 8, Level(7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<DayMonth, double>> prices;
    if (c.price > 0)
      for (int d : {3, 4, 5, 6, 7, 10, 11}) prices.push_back({D(d, 3), c.price});
    Stocks(prices);
    Graphics();
    calendar::CurrentDate = D(3, 3);
    Run(kWeekChart, {});
    int ticks = 0;
    for (int j = 0; j < 8; ++j) ticks += Lit(76, Level(j));
    EXPECT_EQ(ticks, c.levels);
    if (c.curveY)
      EXPECT_TRUE(Lit(300, c.curveY - 1) && Lit(300, c.curveY + 1));
    else
      EXPECT_EQ(LitIn(85, 31, 610, kBase - 1), 0);
    closegraph();
    store::CloseExchange(store::Exchange.loaded);
  }
}

// The year 2025 has about 250 trading days in the normal mode: xstep 2. Ticks
// stand at the first and last day and the first trading day of each month.
TEST_F(ChartTest, YearTicksDateLabelsAndGrids) {
  Stocks({});
  Graphics();
  calendar::CurrentDate = D(1, 1);
  const std::vector<DayMonth> days = ChartDays(kYearChart);
  ASSERT_GT(days.size(), 245u);
  ASSERT_LT(days.size(), 255u);  // xstep 2
  std::vector<int> ticks;
  for (std::size_t i = 0; i < days.size(); ++i)
    if (i == 0 || i + 1 == days.size() || days[i].month != days[i - 1].month) ticks.push_back(80 + 2 * static_cast<int>(i));
  ASSERT_EQ(ticks.size(), 13u);

  Run(kYearChart, {CharKey('g')});  // vertical grid
  int lit = 0;
  for (int x = 80; x <= 639; ++x) lit += Lit(x, 449);
  EXPECT_EQ(lit, 13);
  for (int x : ticks) EXPECT_TRUE(Lit(x, 449)) << "tick at " << x;
  // Dotted: one pixel in four from the axis up to y 30, on every tick but the first.
  for (std::size_t t = 1; t < ticks.size(); ++t) {
    const int x = ticks[t];
    const int dots = LitIn(x, 30, x, kBase - 1);
    EXPECT_GE(dots, 100) << x;
    EXPECT_LE(dots, 106) << x;
    EXPECT_FALSE(Lit(x, kBase - 1) && Lit(x, kBase - 2)) << x;
  }
  EXPECT_EQ(LitIn(81, 60, 81 + 2 * 20, 60), 0);  // no horizontal grid yet

  Run(kYearChart, {CharKey('g'), CharKey('g')});
  EXPECT_EQ(LitIn(ticks[1], 200, ticks[1], 260), 0);
  // With no prices there is one level, so nothing to grid horizontally.
  EXPECT_EQ(LitIn(81, Level(1), 500, Level(1)), 0);
}

// Date labels stand at y 452 with their baseline textHeight below: 8 pixels at size 4,
// 6 at size 3, the size of a year in mode "SA/SO aus" (365 days, xstep 1).
TEST_F(ChartTest, YearDateLabelsShrinkWhenEveryDayCounts) {
  Stocks({});
  struct Case {
    std::uint8_t mode;
    int baseline;
  } cases[] = {{0, 460}, {2, 458}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    calendar::HolidayMode = c.mode;
    Graphics();
    Run(kYearChart, {});
    // The first label, "01.01" or "02.01", around x 80.
    int bottom = 0;
    for (int y = 450; y <= 466; ++y)
      if (LitIn(60, y, 100, y)) bottom = y;
    EXPECT_EQ(bottom, c.baseline);
    closegraph();
  }
}

TEST_F(ChartTest, HorizontalGridOnEveryLevelAboveTheAxis) {
  Stocks({{D(3, 3), 100}, {D(4, 3), 170}});
  Graphics();
  calendar::CurrentDate = D(3, 3);
  Run(kWeekChart, {CharKey('G'), CharKey('G')});  // 0 -> 3 -> 2
  EXPECT_EQ(GridMode, 2);
  for (int j = 1; j < 8; ++j) {
    const int dots = LitIn(200, Level(j), 599, Level(j));
    EXPECT_GE(dots, 99) << "level " << j;
    EXPECT_LE(dots, 101) << "level " << j;
    EXPECT_FALSE(Lit(WeekX(6) + 4, Level(j))) << "ends at the last day";
  }
  EXPECT_EQ(LitIn(WeekX(2), 200, WeekX(2), 260), 0);  // no vertical grid
}

// Drivers with two pages draw on the hidden page 1 and show it when complete.
TEST_F(ChartTest, EgaBuildsThePictureOnTheHiddenPage) {
  setenv("KURVAN_GRAPHICS_DRIVER", "ega", 1);
  struct Unset {
    ~Unset() { unsetenv("KURVAN_GRAPHICS_DRIVER"); }
  } unset;
  Stocks({{D(3, 3), 100}});
  Graphics();
  ASSERT_EQ(getmaxy(), 349);
  calendar::CurrentDate = D(3, 3);
  Run(kWeekChart, {});
  platform::Framebuffer& fb = platform::GraphicsMemory();
  EXPECT_EQ(fb.visualPage, 1);
  const int base = 349 - 35;
  EXPECT_NE(fb.page[1][static_cast<std::size_t>(base * fb.width + 300)], 0);
  EXPECT_EQ(fb.page[0][static_cast<std::size_t>(base * fb.width + 300)], 0);
}

TEST_F(ChartTest, KeysMoveThroughTheYearAndBeepWhenTheyCannot) {
  Stocks({});
  const DayMonth lastOfYear = [] {
    DayMonth d = D(31, 12);
    calendar::SeekTradingDay(d, false);
    return d;
  }();
  const tui::KeyCode x = CharKey('x');
  struct Case {
    const char* what;
    int kind;
    DayMonth start;
    std::vector<tui::KeyCode> keys;
    int endKind;
    DayMonth end;
    int beeps;
    int stock = 0;
  } cases[] = {
      {"Home on the first trading day", kWeekChart, D(2, 1), {tui::KeyHome}, kWeekChart, D(2, 1), 1},
      {"Home and End", kWeekChart, D(4, 3), {tui::KeyHome, tui::KeyHome, tui::KeyEnd}, kWeekChart, D(3, 3), 0},
      {"Right: the next week starts on the last day", kWeekChart, D(3, 3), {tui::KeyRight}, kWeekChart, D(11, 3), 0},
      {"Right and Left", kWeekChart, D(3, 3), {tui::KeyRight, tui::KeyLeft}, kWeekChart, D(3, 3), 0},
      {"Left in January", kWeekChart, D(2, 1), {tui::KeyLeft}, kWeekChart, D(2, 1), 1},
      {"Month Right", kMonthChart, D(20, 3), {tui::KeyRight}, kMonthChart, D(1, 4), 0},
      {"Month Right in December", kMonthChart, D(5, 12), {tui::KeyRight}, kMonthChart, lastOfYear, 1},
      {"then W keeps the date", kMonthChart, D(5, 12), {tui::KeyRight, CharKey('w')}, kWeekChart, lastOfYear, 1},
      {"Month Left in January", kMonthChart, D(20, 1), {tui::KeyLeft}, kMonthChart, D(2, 1), 1},
      {"Home in a month", kMonthChart, D(20, 3), {tui::KeyHome}, kMonthChart, D(3, 3), 1},
      {"Arrows in a year", kYearChart, D(20, 3), {tui::KeyLeft, tui::KeyRight}, kYearChart, D(2, 1), 2},
      {"M from a week", kWeekChart, D(15, 5), {CharKey('M')}, kMonthChart, D(2, 5), 0},
      {"J from a week, J again", kWeekChart, D(15, 5), {CharKey('j'), CharKey('J')}, kYearChart, D(2, 1), 1},
      {"W in a week", kWeekChart, D(15, 5), {CharKey('W')}, kWeekChart, D(15, 5), 1},
      {"an unknown key", kWeekChart, D(15, 5), {x, x}, kWeekChart, D(15, 5), 2},
      {"Up at the first stock: two beeps", kWeekChart, D(3, 3), {tui::KeyUp}, kWeekChart, D(3, 3), 2, 0},
      {"Down twice and Down at the last", kWeekChart, D(3, 3), {tui::KeyDown, tui::KeyDown, tui::KeyDown},
       kWeekChart, D(3, 3), 2, 2},
      {"Down and Up", kWeekChart, D(3, 3), {tui::KeyDown, tui::KeyUp}, kWeekChart, D(3, 3), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Graphics();
    store::Exchange.currentStock = 0;
    store::ReadStock(store::Exchange.record, 0);
    calendar::CurrentDate = c.start;
    const int bellsBefore = keys().Bells();
    for (tui::KeyCode k : c.keys) keys().Push(k);
    keys().Push(tui::KeyEsc);
    ShowChart(c.kind);
    AllKeysUsed();
    EXPECT_EQ(ChartKind, c.endKind);
    EXPECT_EQ(calendar::CurrentDate, c.end) << calendar::CurrentDate.day << "." << calendar::CurrentDate.month;
    EXPECT_EQ(keys().Bells() - bellsBefore, c.beeps);
    EXPECT_EQ(store::Exchange.currentStock, c.stock);
    EXPECT_EQ(store::Exchange.record.Name(), std::string(c.stock == 0 ? "ALPHA" : c.stock == 1 ? "BETA" : "GAMMA"));
    closegraph();
  }
}

// A key that changes nothing beeps and leaves the picture as it is: a pixel put into
// the picture at the first wait for a key survives it, a redraw clears it.
TEST_F(ChartTest, RefusedKeysDoNotRedraw) {
  Stocks({});
  static int reads = 0;
  platform::SetVector(0x16, [](platform::Regs& r) {
    if ((r.ah() == 0 || r.ah() == 0x10) && ++reads == 1) platform::GraphicsMemory().Row(0, 5)[5] = 15;
    platform::BiosKeyboardService(r);
  });
  struct Case {
    tui::KeyCode key;
    bool redrawn;
  } cases[] = {{tui::KeyHome, false}, {tui::KeyEnd, true}, {CharKey('W'), false}, {CharKey('g'), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Graphics();
    reads = 0;
    calendar::CurrentDate = D(2, 1);
    Run(kWeekChart, {c.key});
    EXPECT_EQ(Lit(5, 5), !c.redrawn);
    closegraph();
  }
}

TEST_F(ChartTest, CtrlReturnCyclesTheHolidayModeAndTheWeekGrows) {
  Stocks({});
  Graphics();
  calendar::CurrentDate = D(3, 3);
  Run(kWeekChart, {tui::KeyCtrlEnter});
  EXPECT_EQ(calendar::HolidayMode, 1);
  EXPECT_EQ(ChartDays(kWeekChart).size(), 8u);
  // Saturday 8 March in mode 2 is a trading day; back in mode 0 the date moves back.
  calendar::CurrentDate = D(8, 3);
  calendar::HolidayMode = 2;
  Run(kWeekChart, {tui::KeyCtrlEnter});
  EXPECT_EQ(calendar::HolidayMode, 0);
  EXPECT_EQ(calendar::CurrentDate, D(7, 3));
}

TEST_F(ChartTest, PeriodsWalkTradingDaysAndRepeatTheLastOfTheYear) {
  calendar::CurrentDate = D(29, 12);
  const std::vector<DayMonth> week = ChartDays(kWeekChart);
  ASSERT_EQ(week.size(), 7u);
  DayMonth last = D(31, 12);
  calendar::SeekTradingDay(last, false);
  EXPECT_EQ(week[0], D(29, 12));
  EXPECT_EQ(week.back(), last);
  EXPECT_EQ(week[5], last);
  const std::vector<DayMonth> december = ChartDays(kMonthChart);
  EXPECT_EQ(december.front().month, 12);
  EXPECT_EQ(december.back(), last);
  for (std::size_t i = 1; i < december.size(); ++i) EXPECT_NE(december[i], december[i - 1]);
  calendar::HolidayMode = 2;
  EXPECT_EQ(ChartDays(kYearChart).size(), 365u);
}

// The date dialog and the stock picker run in text mode and the chart comes back.
TEST_F(ChartTest, DateDialogAndStockPickerBetweenTextAndGraphics) {
  Stocks({});
  Graphics();
  calendar::CurrentDate = D(3, 3);
  keys().Push(CharKey('d'));
  keys().Type("10.04");
  keys().Push(tui::KeyEnter);
  keys().Push(CharKey('a'));
  Pick(3);  // GAMMA
  Run(kWeekChart, {});
  EXPECT_EQ(calendar::CurrentDate, D(10, 4));
  EXPECT_EQ(store::Exchange.currentStock, 2);
  EXPECT_EQ(store::Exchange.record.Name(), "GAMMA");
  EXPECT_NE(platform::GraphicsMemory().pages, 0);
  EXPECT_TRUE(Lit(300, kBase));
}

// Alt+H shows topic 6 in text mode; the Esc that closes it redraws the chart, and only
// the next Esc leaves.
TEST_F(ChartTest, HelpInsideTheChartComesBackToTheChart) {
  Stocks({});
  // A help store whose topic 6 says "Graphik".
  std::vector<std::uint8_t> store = {0x1A, 'P', 'H', '0', 100, 0, 6, 0, 1, 40};
  for (int t = 0; t < 6; ++t) store.push_back(0);
  const std::size_t offsets = store.size();
  store.resize(store.size() + 24, 0xFF);
  const std::uint32_t at = static_cast<std::uint32_t>(store.size());
  for (int b = 0; b < 4; ++b) store[offsets + 20 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(at >> (8 * b));
  for (char ch : std::string("Graphik\r")) store.push_back(static_cast<std::uint8_t>(ch));
  store.push_back(0);
  help::HelpSource* source = nullptr;
  ASSERT_EQ(help::OpenHelpStore(store.data(), store.size(), 1, 3, 23, source), 0);
  Graphics();
  GraphicsActive = 1;
  calendar::CurrentDate = D(3, 3);
  bool helpSeen = false;
  static bool* seen = nullptr;
  seen = &helpSeen;
  platform::SetVector(0x16, [](platform::Regs& r) {
    if (kurvan::testing::ScreenText(4).find("Graphik") != std::string::npos &&
        platform::GraphicsMemory().pages == 0)
      *seen = true;
    platform::BiosKeyboardService(r);
  });
  help::InstallHelpKey(source, tui::KeyAltH);
  Run(kWeekChart, {tui::KeyAltH, tui::KeyEsc});
  GraphicsActive = 0;
  help::RemoveHelpKey();
  EXPECT_TRUE(helpSeen);
  EXPECT_FALSE(help::HelpShownInGraphics);
  EXPECT_EQ(keys().Bells(), 0);
  EXPECT_NE(platform::GraphicsMemory().pages, 0);
  EXPECT_TRUE(Lit(300, kBase));
}

// The menu's chart command: graphics on while the chart runs, then the text screen
// exactly as it was.
TEST_F(ChartTest, ChartCommandComesBackToTheSameScreen) {
  Stocks({{D(3, 3), 100}, {D(4, 3), 170}});
  app::InitClock();
  app::MainMenu = app::BuildMainMenu();
  calendar::CurrentDate = D(3, 3);
  tui::ScreenWrite("Vorher", 12, 30, 0x1E);
  std::vector<std::uint8_t> before(tui::ScreenCells(), tui::ScreenCells() + 2 * platform::kScreenCells);
  static int graphicsWaits = 0;
  graphicsWaits = 0;
  platform::SetVector(0x16, [](platform::Regs& r) {
    if ((r.ah() == 0 || r.ah() == 0x10) && GraphicsActive && platform::GraphicsMemory().pages) ++graphicsWaits;
    platform::BiosKeyboardService(r);
  });
  keys().Push({tui::KeyRight, tui::KeyEsc});
  app::RunChartCommand(kWeekChart);
  AllKeysUsed();
  EXPECT_EQ(graphicsWaits, 2);
  EXPECT_EQ(GraphicsActive, 0);
  EXPECT_EQ(platform::GraphicsMemory().pages, 0);
  EXPECT_EQ(std::memcmp(before.data(), tui::ScreenCells(), before.size()), 0) << kurvan::testing::ScreenDump();
  EXPECT_EQ(calendar::CurrentDate, D(11, 3));
  tui::FreeMenuTree(app::MainMenu);
}

}  // namespace
}  // namespace kurvan::charts
