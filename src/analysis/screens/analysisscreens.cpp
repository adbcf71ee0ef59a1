#include "analysis/screens/analysisscreens.h"

#include <cstdio>
#include <string>

#include "app/services/config.h"
#include "app/services/statusline.h"
#include "app/services/stockpicker.h"
#include "calendar/screens/datedialog.h"
#include "platform/cp437.h"
#include "store/exchange_state.h"
#include "store/record_cache.h"
#include "tui/helpcontext.h"
#include "tui/picklist.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::analysis {

using namespace platform::literals;
using calendar::DayMonth;

std::array<TrendSlot, kTrendSlots> TrendCache{};

namespace {

constexpr std::uint16_t kOneStockTopic = 7, kAllStocksTopic = 8;
constexpr char kWaitNotice[] = "Bitte warten ...";

const std::string& DatePrompt() {
  static const std::string prompt = " Bitte geben Sie das Datum ein, bis zu dem\r\n"
                                    " Sie den Kurs der Aktie analysieren\r\n"
                                    " möchten."_cp.str();
  return prompt;
}

// The first trading day of the year: the backward search turns at 1 January.
DayMonth StartDate() {
  DayMonth start{1, 1};
  calendar::SeekTradingDay(start, false);
  return start;
}

// "(Zugrundeliegende Daten vom 02.01 bis 15.03)"
std::string PeriodLine(const DayMonth& start) {
  auto dm = [](const DayMonth& d) { return tui::FormatPicture("@@", d.day) + "." + tui::FormatPicture("@@", d.month); };
  return "(Zugrundeliegende Daten vom " + dm(start) + " bis " + dm(AnalysisEndDate) + ")";
}

// The analysis window (and the " Info " window): nullptr when there is no room.
tui::TextWindow* OpenWindow(std::string_view title) {
  tui::TextWindow* window = nullptr;
  if (!tui::NewTextWindow(window, 2, 3, 79, 23, true, true, false, app::Config[19], app::Config[20],
                          app::Config[21], title) ||
      !tui::ShowWindow(window)) {
    tui::FreeWindow(window);
    return nullptr;
  }
  return window;
}

void CloseWindow(tui::TextWindow*& window) {
  tui::HideWindow();
  tui::FreeWindow(window);
}

// The end date asked for (first time: the current date), moved back to a priced day.
void AskEndDate(std::string_view title) {
  if (AnalysisEndDate.day == 0) AnalysisEndDate = calendar::CurrentDate;
  calendar::EnterDate(AnalysisEndDate, DatePrompt(), title);
  BackToLastPrice(AnalysisEndDate);
}

// Statistics and rating of the record buffer, under the waiting notice.
TrendClass ComputeTrend() {
  app::ShowNotice(kWaitNotice);
  ComputeStatistics();
  const TrendClass trend = RateTrend();
  app::ShowNotice("");
  return trend;
}

// The stock picker; a chosen stock becomes current and is read into the record buffer.
bool ChooseStock() {
  int picked = store::Exchange.currentStock;
  if (!app::PickStock(picked)) return false;
  store::Exchange.currentStock = static_cast<std::int16_t>(picked);
  store::ReadStock(store::Exchange.record, picked);
  return true;
}

bool IsDateKey(tui::KeyCode key) { return key == 0x2044 || key == 0x2064 || key == tui::KeyF1; }
bool IsStockKey(tui::KeyCode key) { return key == 0x1E41 || key == 0x1E61 || key == tui::KeyF2; }

// A statistic as the info window shows it: 7 places, 2 decimals, wider when needed.
std::string Number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%7.2f", value);
  return text;
}

// Averages numbered first..last, six to a line, each line preceded by a line break.
void WriteAverages(const double* averages, int first, int last) {
  for (int i = first; i <= last; ++i) {
    if ((i - first) % 6 == 0) tui::TextOutLn();
    char number[16];
    std::snprintf(number, sizeof number, "%4d.", i);
    tui::TextOut(number + Number(averages[i]));
  }
  tui::TextOutLn();
}

}  // namespace

void StatisticsWindow() {
  tui::DelayMs(80);
  tui::KeyCode next = 0;
  if (!tui::PeekKeyCode(next) || next != StatsKeySecond) return;
  tui::ReadKeyCode();
  tui::TextWindow* window = OpenWindow(" Info ");
  if (!window) return;
  const Statistics& s = AnalysisStats;
  tui::MoveCursor(1, 1);
  tui::TextOutLn("Minimum           " + Number(s.minimum) + ", Maximum " + Number(s.maximum) +
                 ", Mittelwert        " + Number(s.mean));
  tui::TextOutLn("Maximale Steigung " + Number(s.largestRise) + ", Gefälle "_cp.str() + Number(s.largestFall) +
                 ", Varianz           " + Number(s.variance));
  tui::TextOutLn("Minimale Steigung " + Number(s.smallestRise) + ", Gefälle "_cp.str() + Number(s.smallestFall) +
                 ", Steigungsmittel   " + Number(s.meanPercentChange));
  tui::TextOutLn("Erwartungswert Up " + Number(s.expectation) + ", Wochenmittel                      " +
                 Number(s.meanWeeklyAverages));
  WriteAverages(s.monthAverage.data(), 1, 12);
  WriteAverages(s.weekAverage.data(), 1, 53);
  char rating[32];
  std::snprintf(rating, sizeof rating, "Bewertung: %4d", s.rating);
  tui::TextOutLn(rating);
  tui::ReadKeyCode();
  CloseWindow(window);
}

void AnalyseOneStock() {
  tui::HelpContextScope topic(kOneStockTopic);
  const DayMonth start = StartDate();
  tui::CursorHidden();
  app::DrawStatusLine("Name eingeben");
  if (!ChooseStock()) {
    tui::ErrorBeep();
    tui::CursorNormal();
    return;
  }
  AskEndDate(" Analyse ");
  tui::TextWindow* window = OpenWindow(" Analyse ");
  if (!window) {
    tui::ErrorBeep();
    tui::CursorNormal();
    return;
  }
  app::DrawStatusLine("Analyse");
  bool compute = true;
  TrendClass trend = kStable;
  for (;;) {
    const std::uint8_t quiet = app::Config[13], bright = app::Config[14];
    tui::WindowWrite("Ohne Gewähr"_cp, 18, 35, quiet);
    tui::WindowWrite(PeriodLine(start), 2, 16, quiet);
    tui::WindowWrite("Tendenz", 8, 50, quiet);
    const std::uint8_t savedAttr = tui::CurrentAttr;
    tui::CurrentAttr = bright;
    tui::MoveCursor(20, 10);
    tui::ClearToLineEnd();
    tui::CurrentAttr = savedAttr;
    tui::WindowWrite(store::Exchange.record.Name(), 10, 20, bright);
    if (compute) trend = ComputeTrend();
    tui::WindowWrite(TrendWord(trend), 10, 50, bright);

    const tui::KeyCode key = tui::ReadKeyCode();
    if (key == StatsKeyFirst) StatisticsWindow();
    compute = false;
    if (key == tui::KeyEsc) break;
    if (IsDateKey(key)) {
      calendar::EnterDate(AnalysisEndDate, DatePrompt(), "");
      compute = true;
      BackToLastPrice(AnalysisEndDate);
    } else if (IsStockKey(key)) {
      if (ChooseStock())
        compute = true;
      else
        tui::ErrorBeep();
    }
  }
  CloseWindow(window);
  tui::CursorNormal();
}

void AnalyseAllStocks() {
  tui::HelpContextScope topic(kAllStocksTopic);
  const DayMonth start = StartDate();
  TrendCache.fill(TrendSlot{});
  AskEndDate(" Anaylse ");
  tui::TextWindow* window = OpenWindow(" Analyse ");
  if (!window) {
    tui::ErrorBeep();
    return;
  }
  app::DrawStatusLine("Analyse");
  tui::WindowWrite("Ohne Gewähr"_cp, 18, 35, app::Config[13]);

  // The text of entry s (stock s - 1), computed whenever the list draws it.
  const tui::PickItemSource item = [](std::string& text, int s) {
    store::ExchangeState& x = store::Exchange;
    x.currentStock = static_cast<std::int16_t>(s - 1);
    TrendSlot& slot = TrendCache[static_cast<std::size_t>(s % kTrendSlots)];
    store::ReadStock(x.record, s - 1);
    if (slot.stock != s) {
      // The notice of each entry opens and closes without the zoom animation: a page
      // of new entries would otherwise wait half a second per entry.
      const bool savedZoom = tui::WindowDefaults.zoom;
      tui::WindowDefaults.zoom = false;
      slot.trend = ComputeTrend();
      tui::WindowDefaults.zoom = savedZoom;
      slot.stock = static_cast<std::int16_t>(s);
    }
    app::DrawStatusLine("Analyse");
    text = " " + tui::PadRight(x.record.Name(), 22) + " " + TrendWord(slot.trend);
  };
  const tui::MenuKeySet exitKeys = tui::MakeMenuKeySet({27, 'D', 'd'});
  int current = 1;
  for (;;) {
    tui::WindowWrite(PeriodLine(start), 2, 16, app::Config[13]);
    tui::MenuKey key = 0;
    // An exchange without stocks shows no list and ends the screen like Esc.
    if (!tui::PickFromList(item, store::Exchange.lastStock + 1, 20, 8, 60, 18, true, app::Config[19],
                           app::Config[20], app::Config[21], app::Config[15],
                           "══ Name ═════════════ Tendenz ══"_cp, exitKeys, current, key) ||
        key == 27)
      break;
    calendar::EnterDate(AnalysisEndDate, DatePrompt(), "");
    TrendCache.fill(TrendSlot{});
    BackToLastPrice(AnalysisEndDate);
  }
  CloseWindow(window);
}

}  // namespace kurvan::analysis
