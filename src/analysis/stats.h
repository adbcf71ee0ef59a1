// Price statistics and trend rating.
//
// ComputeStatistics reads a stock's prices from 1 January up to AnalysisEndDate (only
// ordinary Mondays to Fridays that are no holidays, whatever the HolidayMode) and fills
// AnalysisStats; RateTrend turns them into a rating and one of five trend words.
// Computations run in double (the file format only fixes how prices are stored); every
// value stored in AnalysisStats is a Real48 value (it passed through the format,
// store::RoundReal48), and so is every operation of RateTrend. Counters are integers.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "calendar/calendar.h"
#include "store/stock_record.h"

namespace kurvan::analysis {

// The largest price the price field accepts; marks extremes that were never found.
inline constexpr double kBig = 9999999.99;

enum TrendClass : std::uint8_t {
  kFalling = 0,      // "fallend"
  kStableMinus = 1,  // "stabil -"
  kStable = 2,       // "stabil"
  kStablePlus = 3,   // "stabil +"
  kRising = 4,       // "steigend"
};
// The trend word of a class (code page 437; all five are ASCII).
std::string TrendWord(TrendClass c);

struct Statistics {
  double minimum = 0;             // lowest price > 0 (BIG when none)
  double maximum = 0;             // highest price, absolute
  double mean = 0;                // mean of the prices > 0
  double largestRise = 0;         // largest day-to-day difference, absolute
  double largestFall = 0;         // most negative difference, absolute
  double variance = 0;
  double smallestRise = 0;        // smallest positive difference
  double smallestFall = 0;        // negative difference nearest to 0, absolute
  double meanPercentChange = 0;
  double expectation = 0;
  double meanWeeklyAverages = 0;
  std::array<double, 13> monthAverage{};  // [1..12]
  std::array<double, 54> weekAverage{};   // [1..53]
  std::array<double, 4> shares{};         // [1] falls, [2] unchanged, [3] rises
  double meanRelativeChange = 0;
  double meanLastSeven = 0;
  // [day - 1][month - 1], 0 where there is no change.
  std::array<std::array<double, 12>, 31> relativeChange{};
  std::array<std::array<double, 12>, 31> percentChange{};
  // Counts for term 7 of the rating: the AnalysisDays, and those after the first whose
  // percentage change exceeds that of the AnalysisDay before.
  int analysisDays = 0;
  int risingChangeDays = 0;
  // Stored by RateTrend for the info window.
  int rating = 0;
  TrendClass trend = kStable;
};

// Program-wide state.
extern Statistics AnalysisStats;
extern calendar::DayMonth AnalysisEndDate;  // 0/0 at program start

// Fills AnalysisStats from the record buffer of ExchangeState (or the given record),
// CalendarTable and AnalysisEndDate.
void ComputeStatistics();
void ComputeStatistics(const store::StockRecord& rec);
// Rates AnalysisStats with the price on AnalysisEndDate of the record buffer (or the
// given record); stores the rating and the class in AnalysisStats and returns the class.
TrendClass RateTrend();
TrendClass RateTrend(const store::StockRecord& rec);
// The rating of the given record alone, as ComputeStatistics followed by RateTrend
// would give it, computing only what the rating reads: for judging many stocks.
// AnalysisStats stays as it is. (Prices so far out of range that a statistic the
// rating does not read overflows end the program in ComputeStatistics, not here.)
struct StockRating {
  int rating = 0;
  TrendClass trend = kStable;
};
StockRating RateStock(const store::StockRecord& rec);
// A share (0..1) as a rating term: 1 exactly +2; >= 0,75 +1; >= 0,5 0; >= 0,25 -1;
// >= 0 -2; below 0: 0.
int ClassifyShare(double share);
// The class of a rating: 3.. steigend, 1..2 stabil +, 0 stabil, -2..-1 stabil -, ..-3 fallend.
TrendClass ClassOfRating(int rating);
// While the record buffer's (or rec's) price on date is 0: one day back and
// SeekTradingDay backward; stops when that reports the start of the year.
void BackToLastPrice(calendar::DayMonth& date);
void BackToLastPrice(calendar::DayMonth& date, const store::StockRecord& rec);

// Module initialisation (step 19): AnalysisEndDate 0/0, statistics cleared.
void InitAnalysis();

}  // namespace kurvan::analysis
