// The analysis screens: the trend word of one chosen stock in a full-width window, or of
// every stock in a scrollable list, judged on the prices from the first trading day of
// the year up to an end date the user gives. The statistics behind a trend word appear
// only in a hidden window that a two-key chord opens from the one-stock screen.
#pragma once
#include <array>
#include <cstdint>

#include "analysis/stats.h"
#include "tui/screen.h"

namespace kurvan::analysis {

// The chord that opens the statistics: K with Shift, then Ö with Shift (German keyboard).
inline constexpr tui::KeyCode StatsKeyFirst = 0x254B;
inline constexpr tui::KeyCode StatsKeySecond = 0x2799;

// The trend classes the all-stocks list has computed: stock number s (counted from 1)
// uses slot s mod 50; stock -1 marks an empty slot. Lives while the list is open.
struct TrendSlot {
  std::int16_t stock = -1;
  TrendClass trend = kStable;
};
inline constexpr int kTrendSlots = 50;
extern std::array<TrendSlot, kTrendSlots> TrendCache;

// "Analyse" / "Eine Aktie ": stock picker, end date, the window with the trend word.
void AnalyseOneStock();
// "Analyse" / "Alle Aktien": end date, the list of every stock with its trend word.
void AnalyseAllStocks();
// Called with the first key of the chord read: opens the " Info " window with
// AnalysisStats when the second key follows within 80 ms; otherwise leaves any waiting
// key where it is.
void StatisticsWindow();

}  // namespace kurvan::analysis
