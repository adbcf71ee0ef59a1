// The chart screen: the daily prices of the stock in the record buffer as a line graph
// over a week, a month or a year, on the graphics screen, and the single keys that move
// through the year and switch period, stock, holiday mode and grid until Esc.
// The caller has entered graphics mode; all text is GraphText's font 2.
#pragma once
#include <cstdint>
#include <vector>

#include "calendar/calendar.h"

namespace kurvan::charts {

enum ChartKindValue : int { kWeekChart = 1, kMonthChart = 2, kYearChart = 3 };

// The period shown (1 week, 2 month, 3 year); the keys change it while the chart runs.
extern int ChartKind;
// 0 none, 1 vertical dotted lines, 2 horizontal dotted lines, 3 both; 0 at every start.
extern int GridMode;

// The days of the chart's period at CurrentDate under HolidayMode, in the order the
// prices, ticks and labels walk them (a week running past the year's last trading day
// repeats it).
std::vector<calendar::DayMonth> ChartDays(int kind);

// The value range of a period's prices (0 = no price): min and max of the prices, min
// lowered to whole hundreds when the two are equal, and the price per pixel for seven
// levels of ystep pixels (never 0).
struct ChartScale {
  double min = 0, max = 0, scale = 0;
};
ChartScale ScalePrices(const std::vector<double>& prices, int ystep);

// Draws the chart of the kind and runs its key loop until Esc. HelpContext is 6
// meanwhile; CurrentDate, HolidayMode and the current stock keep what the keys made of
// them.
void ShowChart(int kind);

}  // namespace kurvan::charts
