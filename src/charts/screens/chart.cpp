/*
 * Shows the current stock's prices over a week, a month or a year and lets the keys change the
 * view. ShowChart loops: Redraw paints a whole chart, a key is read, and ActOnKey changes the
 * state from which the next pass paints, namely ChartKind, GridMode, the calendar's date and
 * holiday mode, and the record in store::Exchange. Within a pass ChartDays picks the days,
 * ScalePrices fits their prices to the height, and DrawFrame and DrawCurve draw, days and prices
 * sharing one index. The graphics mode has to be set before ShowChart is called, as it only asks
 * detectgraph for driver and mode.
 */
#include "charts/screens/chart.h"

#include <cmath>
#include <string>

#include "app/services/stockpicker.h"
#include "calendar/screens/datedialog.h"
#include "charts/graph.h"
#include "charts/graphtext.h"
#include "help/help.h"
#include "platform/cp437.h"
#include "store/exchange_state.h"
#include "store/real48.h"
#include "store/record_cache.h"
#include "tui/helpcontext.h"
#include "tui/screen.h"
#include "tui/strings.h"

namespace kurvan::charts {

using namespace platform::literals;
using calendar::DayMonth;

int ChartKind = kWeekChart;
// 0 draws no grid, 1 the vertical lines, 2 the horizontal ones, 3 both.
int GridMode = 0;

namespace {

// Eight marks enclose seven gaps, hence the divisions by 7 in Redraw, DrawYLevels and ScalePrices.
constexpr int kLevels = 8;
constexpr int kChartFont = 2;
constexpr double kTopPrice = 9999999.99;
constexpr double kFlatScale = 1.0E-7;
constexpr std::uint16_t kDottedPattern = 0x8888;

// Keys of the chart that the screen layer has no name for.
constexpr tui::KeyCode kNoKey = 0;
constexpr tui::KeyCode KeyW = 0x1157, Keyw = 0x1177, KeyM = 0x324D, Keym = 0x326D;
constexpr tui::KeyCode KeyJ = 0x244A, Keyj = 0x246A, Keyg = 0x2267, KeyG = 0x2247;
constexpr tui::KeyCode KeyA = 0x1E41, Keya = 0x1E61, KeyD = 0x2044, Keyd = 0x2064;

// Tries days 1 to 31 in every month and leaves it to IsTradingDay to turn down dates such as 30
// February.
int CountTradingDays(int fromMonth, int toMonth) {
  int n = 0;
  for (int m = fromMonth; m <= toMonth; ++m)
    for (int d = 1; d <= 31; ++d)
      if (calendar::IsTradingDay(DayMonth{static_cast<std::int16_t>(d), static_cast<std::int16_t>(m)})) ++n;
  return n;
}

void NextTradingDay(DayMonth& d) {
  // This can step past the month's end, to day 32 for instance; SeekTradingDay has to bring it to
  // a real date.
  d.day = static_cast<std::int16_t>(d.day + 1);
  calendar::SeekTradingDay(d, true);
}

std::string TwoDigits(int v) { return tui::FormatPicture("@@", v); }

std::string WeekdayName(const DayMonth& d) { return calendar::WeekdayAbbreviation(d); }

std::string MonthName(int month) {
  static const std::string names[12] = {"Januar",    "Februar"_cp, "März"_cp,   "April",   "Mai",      "Juni",
                                        "Juli",      "August",     "September", "Oktober", "November", "Dezember"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

// The screen geometry of one pass: everything derives from the kernel's maxX and maxY.
struct Geometry {
  int maxX = 0, maxY = 0, ystep = 0, xstep = 0;
  // On a 640x480 screen a week of 7 days has xstep 539 / 6 = 89, so its last day stands at 614,
  // just short of the axis end at 619.
  int X(int i) const { return i * xstep + 80; }  // i from 0
  int Base() const { return maxY - 35; }
  int Level(int j) const { return Base() - j * ystep; }
};

void Text(int size, int x, int y, const std::string& s) {
  // GraphText measures and draws in the style set last, so each helper sets it; a label is placed
  // right only if Width, Height and Text get the same size.
  GraphText::setStyle(kChartFont, 0, size);
  GraphText::drawText(x, y, s);
}
int Width(int size, const std::string& s) {
  GraphText::setStyle(kChartFont, 0, size);
  return GraphText::textWidth(s);
}
int Height(int size, const std::string& s) {
  GraphText::setStyle(kChartFont, 0, size);
  return GraphText::textHeight(s);
}

void DottedLine(int x1, int y1, int x2, int y2) {
  setlinestyle(UserBitLn, kDottedPattern, NormWidth);
  line(x1, y1, x2, y2);
  // Stroked text is drawn with lineto in the current line style, so labels would come out dotted
  // if this were left out.
  setlinestyle(SolidLn, 0, NormWidth);
}

// Whether day i of a year chart carries a tick: the first, the last, and each first
// day of a month.
bool YearTick(const std::vector<DayMonth>& days, std::size_t i) {
  return i == 0 || i + 1 == days.size() || days[i].month != days[i - 1].month;
}

std::string PeriodTitle(int kind, const std::vector<DayMonth>& days) {
  switch (kind) {
    case kWeekChart:
      return "Woche vom " + TwoDigits(days.front().day) + "." + TwoDigits(days.front().month) + " bis " +
             TwoDigits(days.back().day) + "." + TwoDigits(days.back().month);
    case kMonthChart:
      return "Monat " + MonthName(days.front().month);
    default:
      return "Jahr " + tui::FormatPicture("####", calendar::CurrentYear);
  }
}

void DrawArrows(const Geometry& g) {
  // The tips continue the axes: this one at the height of Base(), the other above x = 80. The
  // repeated first point closes the outline for drawpoly.
  const PointType xArrow[4] = {
      {g.maxX - 20, g.maxY - 32}, {g.maxX - 20, g.maxY - 38}, {g.maxX - 15, g.maxY - 35}, {g.maxX - 20, g.maxY - 32}};
  const PointType yArrow[4] = {{75, 30}, {80, 25}, {85, 30}, {75, 30}};
  drawpoly(4, xArrow);
  drawpoly(4, yArrow);
  fillpoly(4, xArrow);
  fillpoly(4, yArrow);
}

void DrawXTicks(const Geometry& g, int kind, const std::vector<DayMonth>& days) {
  for (std::size_t i = 0; i < days.size(); ++i) {
    if (kind == kYearChart && !YearTick(days, i)) continue;
    const int x = g.X(static_cast<int>(i));
    line(x, g.Base(), x, g.Base() + 5);
    // Day 0 is left out because its line would lie on the y axis. In a year chart only the ticked
    // days get this far.
    if ((GridMode == 1 || GridMode == 3) && i > 0) DottedLine(x, g.Base(), x, 30);
  }
}

void DrawYLevels(const Geometry& g, const ChartScale& s, int n) {
  // A maximum of 0 means that no day has a price; then only the lowest mark is drawn.
  const int levels = s.max != 0 ? kLevels : 1;
  for (int j = 0; j < levels; ++j) {
    const int y = g.Level(j);
    line(75, y, 80, y);
    if ((GridMode == 2 || GridMode == 3) && j > 0) DottedLine(80, y, g.X(n - 1), y);
    // From 100 to 170 the marks are 10 apart, so mark 3 reads 130.
    const double value = j == 0 ? s.min : store::RoundReal48(s.min + (s.max - s.min) * j / 7);
    const std::string label = tui::FormatPicture("#######,##", value);
    Text(4, 70 - Width(4, label), y - Height(4, label) / 2, label);
  }
}

void DrawDateLabels(const Geometry& g, int kind, const std::vector<DayMonth>& days) {
  const int size = kind == kYearChart && calendar::HolidayMode == calendar::kModeWeekendsOff ? 3 : 4;
  const char* tmpl = kind == kWeekChart ? "XX XX.XX" : kind == kMonthChart ? "XX" : "XX.XX";
  // Half the width of a sample label, so all labels are shifted alike and stay evenly spaced
  // although their digits differ.
  const int half = Width(size, tmpl) / 2;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const DayMonth& d = days[i];
    std::string label;
    if (kind == kWeekChart)
      label = WeekdayName(d) + " " + TwoDigits(d.day) + "." + TwoDigits(d.month);
    else if (kind == kMonthChart)
      label = TwoDigits(d.day);
    else if (YearTick(days, i))
      label = TwoDigits(d.day) + "." + TwoDigits(d.month);
    else
      continue;
    Text(size, g.X(static_cast<int>(i)) - half, g.maxY - 27, label);
  }
}

void DrawFrame(const Geometry& g, int kind, const std::vector<DayMonth>& days, const ChartScale& s) {
  const store::StockRecord& rec = store::Exchange.record;
  cleardevice();
  const std::string title = store::KindName(rec.kind) + ": " + rec.Name();
  Text(8, g.maxX / 2 - Width(8, title) / 2, 0, title);
  const std::string credit = "KURVAN Ver 1.1 dt - Kursgraphik, Hilfe mit <Alt H>";
  Text(4, 0, g.maxY - 2 - Height(4, "A"), credit);
  line(g.maxX - 20, g.Base(), 80, g.Base());
  line(80, g.Base(), 80, 30);
  const std::string caption = "Währung"_cp;
  Text(4, 80 - Width(4, caption) / 2, 20 - Height(4, caption), caption);
  DrawArrows(g);
  DrawXTicks(g, kind, days);
  DrawYLevels(g, s, static_cast<int>(days.size()));
  DrawDateLabels(g, kind, days);
  const std::string period = PeriodTitle(kind, days);
  Text(6, g.maxX - Width(6, period), g.maxY - Height(6, period) - 5, period);
}

// The thick curve: a line between two neighbouring prices, a dot for a price whose
// successor has none; a day without price leaves a gap.
void DrawCurve(const Geometry& g, const std::vector<double>& prices, const ChartScale& s) {
  // scale is the price per pixel. With prices from 100 to 170 and ystep 59 it is 70 / 413, so 170
  // lands 413 pixels above Base(), on the top mark.
  auto y = [&](double p) { return g.Base() - static_cast<int>(std::lround((p - s.min) / s.scale)); };
  setlinestyle(SolidLn, 0, ThickWidth);
  for (std::size_t i = 0; i + 1 < prices.size(); ++i) {
    const int x = g.X(static_cast<int>(i));
    if (prices[i] > 0 && prices[i + 1] > 0)
      line(x, y(prices[i]), g.X(static_cast<int>(i + 1)), y(prices[i + 1]));
    else if (prices[i] > 0)
      line(x, y(prices[i]), x, y(prices[i]));
  }
  // Otherwise the text and axes of the next pass would be drawn thick.
  setlinestyle(SolidLn, 0, NormWidth);
}

bool TwoPages(int driver) { return driver == EGA || driver == HercMono; }

void Redraw(int driver) {
  Geometry g;
  g.maxX = getmaxx();
  g.maxY = getmaxy();
  const std::vector<DayMonth> days = ChartDays(ChartKind);
  const int n = static_cast<int>(days.size());
  // 65 is the 35 pixels below the base line and 30 kept free above the top mark; at maxY 479 this
  // gives 59.
  g.ystep = (g.maxY - 65) / 7;
  // A period always has more than one day; a single one would stand at the y axis.
  g.xstep = n > 1 ? (g.maxX - 100) / (n - 1) : 0;
  std::vector<double> prices;
  for (const DayMonth& d : days) prices.push_back(store::Exchange.record.PriceValue(d.day, d.month));
  const ChartScale s = ScalePrices(prices, g.ystep);
  // The chart is built on page 1 while page 0 is shown, and appears only when it is finished.
  if (TwoPages(driver)) {
    setvisualpage(0);
    setactivepage(1);
  }
  DrawFrame(g, ChartKind, days, s);
  DrawCurve(g, prices, s);
  if (TwoPages(driver)) setvisualpage(1);
}

// Moves CurrentDate one step back (forward false) or on and to the nearest trading day;
// false when the search had to turn at the end of the year.
bool StepDay(bool forward) {
  DayMonth& d = calendar::CurrentDate;
  d.day = static_cast<std::int16_t>(d.day + (forward ? 1 : -1));
  return calendar::SeekTradingDay(d, forward);
}

bool StepWeek(bool forward) {
  // n - 1 steps make the last day of the old week the first of the new one or, going back, the
  // first the last. Only a turn at the first step refuses the key; after a later one the steps go
  // on.
  const int n = static_cast<int>(ChartDays(kWeekChart).size());
  for (int i = 0; i < n - 1; ++i)
    if (!StepDay(forward) && i == 0) return false;
  return true;
}

bool StepMonth(bool forward) {
  DayMonth& d = calendar::CurrentDate;
  // Starting from day 10 leaves the backward search days 9 to 1 to try before it would leave the
  // month.
  d.day = 10;
  d.month = static_cast<std::int16_t>(d.month + (forward ? 1 : -1));
  if (!calendar::SeekTradingDay(d, forward)) return false;
  d.day = 1;
  calendar::SeekTradingDay(d, true);
  return true;
}

// Up (-1) and Down (+1) through the stocks; beeps at either end.
bool StepStock(int delta) {
  store::ExchangeState& ex = store::Exchange;
  const int index = ex.currentStock + delta;
  if (index < 0 || index > ex.lastStock) {
    ex.currentStock = static_cast<std::int16_t>(index < 0 ? 0 : ex.lastStock);
    tui::ErrorBeep();
    return false;
  }
  ex.currentStock = static_cast<std::int16_t>(index);
  store::ReadStock(ex.record, index);
  return true;
}

void PickAnotherStock(int mode) {
  // The picker runs in text mode; setgraphmode then returns to graphics with the kernel's
  // defaults.
  restorecrtmode();
  int index = store::Exchange.currentStock;
  if (app::PickStock(index)) {
    store::Exchange.currentStock = static_cast<std::int16_t>(index);
    store::ReadStock(store::Exchange.record, index);
  }
  setgraphmode(mode);
}

void AskDate(int mode) {
  restorecrtmode();
  calendar::EnterDate(calendar::CurrentDate,
                      " Bitte geben Sie das Datum ein, an dem\r\n"
                      " Sie den Kurs der Aktie graphisch dar-\r\n"
                      " stellen möchten."_cp,
                      "");
  setgraphmode(mode);
}

void NextHolidayMode() {
  calendar::HolidayMode = static_cast<std::uint8_t>((calendar::HolidayMode + 1) % 3);
  // The date may be no trading day in the new mode, so it is sought again, backwards first.
  if (calendar::SeekTradingDay(calendar::CurrentDate, false)) calendar::SeekTradingDay(calendar::CurrentDate, true);
}

// Acts on one key; false when it changes nothing (the next pass beeps).
bool ActOnKey(tui::KeyCode key, int mode) {
  const int kind = ChartKind;
  switch (key) {
    case tui::KeyEsc:
      return true;
    case kNoKey:
      // Without this a later real Esc would also be taken for the one that closed the help, and
      // the chart could not be left.
      help::HelpShownInGraphics = false;
      return true;
    case tui::KeyHome:
      return kind == kWeekChart && StepDay(false);
    case tui::KeyEnd:
      return kind == kWeekChart && StepDay(true);
    case tui::KeyLeft:
    case tui::KeyRight: {
      const bool forward = key == tui::KeyRight;
      if (kind == kWeekChart) return StepWeek(forward);
      if (kind == kMonthChart) return StepMonth(forward);
      return false;
    }
    case tui::KeyUp:
      return StepStock(-1);
    case tui::KeyDown:
      return StepStock(+1);
    case KeyW:
    case Keyw:
      if (kind == kWeekChart) return false;
      ChartKind = kWeekChart;
      return true;
    case KeyM:
    case Keym:
      if (kind == kMonthChart) return false;
      ChartKind = kMonthChart;
      calendar::CurrentDate.day = 1;
      calendar::SeekTradingDay(calendar::CurrentDate, true);
      return true;
    case KeyJ:
    case Keyj:
      if (kind == kYearChart) return false;
      ChartKind = kYearChart;
      calendar::CurrentDate = DayMonth{1, 1};
      calendar::SeekTradingDay(calendar::CurrentDate, true);
      return true;
    case Keyg:
      GridMode = (GridMode + 1) % 4;
      return true;
    case KeyG:
      // Adding 3 modulo 4 is one step back: 0 becomes 3.
      GridMode = (GridMode + 3) % 4;
      return true;
    case KeyA:
    case Keya:
      // Counts as a change even if no stock is picked, because the chart has to be painted again
      // after the text screen.
      PickAnotherStock(mode);
      return true;
    case KeyD:
    case Keyd:
      AskDate(mode);
      return true;
    case tui::KeyCtrlEnter:
      NextHolidayMode();
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<DayMonth> ChartDays(int kind) {
  DayMonth first = calendar::CurrentDate;
  int n = 0;
  if (kind == kWeekChart) {
    n = calendar::HolidayMode == calendar::kModeNormal ? 7 : 8;
  } else if (kind == kMonthChart) {
    first.day = 1;
    n = CountTradingDays(first.month, first.month);
  } else {
    first = DayMonth{1, 1};
    n = CountTradingDays(1, 12);
  }
  calendar::SeekTradingDay(first, true);
  std::vector<DayMonth> days;
  // Ends by count, not by date; with n = 0 the list is empty.
  for (DayMonth d = first; static_cast<int>(days.size()) < n; NextTradingDay(d)) days.push_back(d);
  return days;
}

ChartScale ScalePrices(const std::vector<double>& prices, int ystep) {
  const double top = store::RoundReal48(kTopPrice);
  ChartScale s{top, 0, 0};
  for (double p : prices) {
    // 0 stands for a missing price and must not pull the minimum down.
    if (p < s.min && p != 0) s.min = p;
    if (p > s.max) s.max = p;
  }
  if (s.min == top) s.min = 0;
  // Equal prices get a rounded base: 245.50 throughout gives a minimum of 200 and a curve above
  // the base line. An even 300 keeps its minimum of 300.
  if (s.min == s.max) s.min = std::trunc(s.max / 100) * 100;
  s.scale = ystep > 0 ? store::RoundReal48((s.max - s.min) / (7.0 * ystep)) : 0;
  // The scale is 0 for such a 300 or for no prices at all. DrawCurve divides by it, and 0 / 1.0E-7
  // puts a flat curve on the base line.
  if (s.scale == 0) s.scale = store::RoundReal48(kFlatScale);
  return s;
}

void ShowChart(int kind) {
  const tui::HelpContextScope topic(6);
  GridMode = 0;
  ChartKind = kind;
  int driver = 0, mode = 0;
  detectgraph(driver, mode);
  if (kind == kMonthChart || kind == kYearChart) {
    calendar::CurrentDate.day = 1;
    if (kind == kYearChart) calendar::CurrentDate.month = 1;
    calendar::SeekTradingDay(calendar::CurrentDate, true);
  }
  bool refused = false;
  for (;;) {
    if (!refused)
      Redraw(driver);
    else
      tui::ErrorBeep();
    tui::KeyCode key = tui::ReadKeyCode();
    // The Esc that closed a help topic stays waiting; it asks for a redraw, not the end.
    if (key == tui::KeyEsc && help::HelpShownInGraphics) key = kNoKey;
    refused = !ActOnKey(key, mode);
    // key is already kNoKey for the Esc of a help topic, so only a real Esc ends the loop.
    if (key == tui::KeyEsc) break;
  }
}

}  // namespace kurvan::charts
