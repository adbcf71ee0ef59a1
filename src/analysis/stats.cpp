#include "analysis/stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "store/exchange_state.h"
#include "store/real48.h"

namespace kurvan::analysis {

Statistics AnalysisStats;
calendar::DayMonth AnalysisEndDate{};

namespace {

using calendar::DayMonth;
using store::RoundReal48;

// Computations run in double (the file format only fixes how prices are stored); every
// value stored in AnalysisStats, and every value the rating derives from them, passes
// through the Real48 format (Stored, and the Real48 operations of RateTrend).
inline double Stored(double v) { return RoundReal48(v); }
inline double Sub(double a, double b) { return RoundReal48(a - b); }
inline double Mul(double a, double b) { return RoundReal48(a * b); }
inline double Div(double a, double b) { return RoundReal48(a / b); }

const double kBigR = RoundReal48(kBig);

// The analysed days: 1 January up to the end date, DayCode 1..5, in date order, with
// their price cell, month and week. The list depends only on CalendarTable and the end
// date, so it is kept until either changes (analysing all stocks builds it once).
struct AnalysisDayInfo {
  std::uint16_t cell;   // (day - 1) * 12 + (month - 1)
  std::uint8_t day;
  std::uint8_t month;
  std::uint8_t week;    // WeekNumber, 0 = before the first Monday
};

struct DayList {
  bool valid = false;
  DayMonth end{};
  std::array<std::array<calendar::DayCode, 12>, 31> table{};
  std::vector<AnalysisDayInfo> days;
};

// Counts the rebuilds of the list; the per-day tables are cleared when it changed.
std::uint64_t g_dayListSerial = 0;
bool g_tablesMatchList = false;

const std::vector<AnalysisDayInfo>& AnalysisDays(const DayMonth& end) {
  static DayList list;
  if (list.valid && list.end == end && list.table == calendar::CalendarTable) return list.days;
  ++g_dayListSerial;
  list.valid = true;
  list.end = end;
  list.table = calendar::CalendarTable;
  list.days.clear();
  if (end.month < 1) return list.days;
  const int lastMonth = end.month > 12 ? 12 : end.month;
  for (int month = 1; month <= lastMonth; ++month) {
    int lastDay = 31;
    if (month == end.month) lastDay = end.day > 31 ? 31 : end.day;
    for (int day = 1; day <= lastDay; ++day) {
      const calendar::DayCode c = list.table[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(month - 1)];
      if (c < 1 || c > 5) continue;
      const auto week = calendar::WeekNumber(static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month));
      list.days.push_back(AnalysisDayInfo{static_cast<std::uint16_t>(store::PriceIndex(day, month)),
                                          static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month),
                                          static_cast<std::uint8_t>(week)});
    }
  }
  return list.days;
}

double PriceOn(const store::StockRecord& rec, int day, int month) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0.0;
  return rec.PriceValue(day, month);
}

// Nearest integer, halves away from zero.
int RoundHalfAway(double v) { return static_cast<int>(std::round(v)); }

// -1, 0 or +1 as a is below, equal to or above b.
int Compare(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Share of the averages (> 0, in order) that lie above the previous such average.
template <std::size_t N>
double RisingShare(const std::array<double, N>& averages, std::size_t first, std::size_t last) {
  int k = 0;
  int u = 0;
  double previous = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const double avg = averages[i];
    if (avg <= 0) continue;
    if (k > 0 && avg > previous) ++u;
    previous = avg;
    ++k;
  }
  if (k <= 1) return 0.0;
  return Div(static_cast<double>(u), static_cast<double>(k - 1));
}

}  // namespace

std::string TrendWord(TrendClass c) {
  switch (c) {
    case kFalling: return "fallend";
    case kStableMinus: return "stabil -";
    case kStable: return "stabil";
    case kStablePlus: return "stabil +";
    case kRising: return "steigend";
  }
  return {};
}

void ComputeStatistics() { ComputeStatistics(store::Exchange.record); }

void ComputeStatistics(const store::StockRecord& rec) {
  Statistics& s = AnalysisStats;
  const DayMonth end = AnalysisEndDate;
  const std::uint64_t listSerial = g_dayListSerial;
  const std::vector<AnalysisDayInfo>& days = AnalysisDays(end);
  const std::size_t count = days.size();

  // Every field to its start value (a new field of Statistics needs its line here). The
  // per-day tables hold 0 outside the AnalysisDays and every AnalysisDay cell is written
  // below, so they are cleared only when the list of days changed.
  if (!g_tablesMatchList || listSerial != g_dayListSerial) {
    s.relativeChange = {};
    s.percentChange = {};
  }
  s.minimum = s.maximum = s.mean = s.largestRise = s.largestFall = s.variance = 0;
  s.smallestRise = s.smallestFall = s.meanPercentChange = s.expectation = s.meanWeeklyAverages = 0;
  s.monthAverage = {};
  s.weekAverage = {};
  s.shares = {};
  s.meanRelativeChange = s.meanLastSeven = 0;
  s.rating = 0;
  s.trend = kStable;
  s.risingChangeDays = s.analysisDays = 0;
  g_tablesMatchList = true;

  // The prices (0 when none) in list order, and the day-to-day changes. A change needs a
  // price on the day and on the AnalysisDay before (which makes at least two priced
  // days: n > 1); without one the changes are 0. The divisions of all days are
  // independent of each other and run in a loop of their own.
  std::array<double, 372> price, relative, percent;
  for (std::size_t i = 0; i < count; ++i) price[i] = rec.prices[days[i].cell].ToDouble();
  for (std::size_t i = 0; i < count; ++i) {
    const double p = price[i];
    const double q = i > 0 ? price[i - 1] : 0.0;
    double rel = 0;
    double pct = 0;
    if (p > 0 && q > 0) {
      rel = Stored((p - q) / q);
      pct = Stored(p * 100.0 / q - 100.0);
    }
    relative[i] = rel;
    percent[i] = pct;
  }

  // Pass 1. (Adding a price of 0 leaves a sum unchanged, so only prices are added.) The
  // signs of day-to-day changes are not predictable: what depends on them is computed
  // without branches. Days of one month or week come one after the other: their sums
  // are kept in registers and put into the tables when the month or week changes.
  double minimum = kBigR, maximum = -kBigR;
  double lowestDiff = kBigR, highestDiff = -kBigR, smallestRise = kBigR, smallestFall = -kBigR;
  int n = 0;
  double sum = 0;
  std::array<double, 13> monthSum{};
  std::array<int, 13> monthCount{};
  std::array<double, 54> weekSum{};
  std::array<int, 54> weekCount{};
  std::size_t month = count ? days[0].month : 0;
  std::size_t week = count ? days[0].week : 0;
  double runMonthSum = 0, runWeekSum = 0;
  int runMonthCount = 0, runWeekCount = 0;
  int changes = 0, falls = 0, rises = 0;
  double fallSum = 0, riseSum = 0;  // sums of the percentage changes by their sign
  double sumRel = 0;
  int aboveBefore = 0;  // days after the first whose percentage change exceeds the day before's
  double previousPct = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const AnalysisDayInfo& d = days[i];
    const double p = price[i];
    if (d.month != month) {
      monthSum[month] = runMonthSum;
      monthCount[month] = runMonthCount;
      month = d.month;
      runMonthSum = 0;
      runMonthCount = 0;
    }
    if (d.week != week) {
      weekSum[week] = runWeekSum;  // week 0 is collected but never used
      weekCount[week] = runWeekCount;
      week = d.week;
      runWeekSum = 0;
      runWeekCount = 0;
    }
    // Days without a price are common and irregular: no branch on them either.
    const bool priced = p > 0;
    const double add = priced ? p : 0.0;
    runMonthSum += add;
    runMonthCount += priced;
    runWeekSum += add;
    runWeekCount += priced;
    n += priced;
    sum += add;
    minimum = std::min(minimum, priced ? p : kBigR);
    maximum = std::max(maximum, p);
    const double q = i > 0 ? price[i - 1] : 0.0;
    const double rel = relative[i];
    const double pct = percent[i];
    if (p > 0 && q > 0) {
      const double diff = p - q;
      highestDiff = std::max(highestDiff, diff);
      lowestDiff = std::min(lowestDiff, diff);
      smallestRise = std::min(smallestRise, diff > 0 ? diff : kBigR);
      smallestFall = std::max(smallestFall, diff < 0 ? diff : -kBigR);
      ++changes;
      falls += pct < 0;
      rises += pct > 0;
      fallSum += std::min(pct, 0.0);
      riseSum += std::max(pct, 0.0);
      sumRel += rel;
    }
    aboveBefore += (i > 0) & (pct > previousPct);
    previousPct = pct;
    s.relativeChange[d.day - 1u][d.month - 1u] = rel;
    s.percentChange[d.day - 1u][d.month - 1u] = pct;
  }
  monthSum[month] = runMonthSum;
  monthCount[month] = runMonthCount;
  weekSum[week] = runWeekSum;
  weekCount[week] = runWeekCount;
  s.risingChangeDays = aboveBefore;
  s.analysisDays = static_cast<int>(count);

  // After pass 1. The largest rise is the largest difference of any sign; the largest
  // fall the most negative one (none: it keeps its start value).
  s.minimum = minimum;
  s.maximum = std::fabs(maximum);
  s.largestRise = Stored(std::fabs(highestDiff));
  s.largestFall = Stored(std::fabs(lowestDiff < 0 ? lowestDiff : kBigR));
  s.smallestRise = Stored(smallestRise);
  s.smallestFall = Stored(std::fabs(smallestFall));
  if (n > 0) s.mean = Stored(sum / n);
  for (std::size_t m = 1; m <= 12; ++m)
    if (monthCount[m] > 0) s.monthAverage[m] = Stored(monthSum[m] / monthCount[m]);
  for (std::size_t w = 1; w <= 53; ++w)
    if (weekCount[w] > 0) s.weekAverage[w] = Stored(weekSum[w] / weekCount[w]);
  const int endWeek = calendar::WeekNumber(static_cast<std::uint8_t>(end.day), static_cast<std::uint8_t>(end.month));
  if (endWeek > 0) {
    double weekly = 0;
    for (int w = 1; w <= endWeek; ++w) weekly += s.weekAverage[static_cast<std::size_t>(w)];
    s.meanWeeklyAverages = Stored(weekly / endWeek);
  }
  if (n > 1) {
    s.shares[1] = Stored(static_cast<double>(falls) / (n - 1));
    s.shares[2] = Stored(static_cast<double>(changes - falls - rises) / (n - 1));
    s.shares[3] = Stored(static_cast<double>(rises) / (n - 1));
  }

  // Pass 2: the variance sums (p - mean)^2 / n over the days, a day without a price
  // with p = 0 (the squares are summed and divided by n once). The expectation sums
  // share[k] * c over the days: by the sign classes, share[1] * (sum of the falls) +
  // share[3] * (sum of the rises); unchanged days add 0.
  if (n > 0) {
    const double mean = s.mean;
    double squares[4] = {};  // four sums, so that the additions do not wait for each other
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
      for (std::size_t k = 0; k < 4; ++k) {
        const double dev = price[i + k] - mean;
        squares[k] += dev * dev;
      }
    for (; i < count; ++i) {
      const double dev = price[i] - mean;
      squares[0] += dev * dev;
    }
    s.variance = Stored((squares[0] + squares[1] + squares[2] + squares[3]) / n);
  }
  s.expectation = Stored(s.shares[1] * fallSum + s.shares[3] * riseSum);
  const int m2 = static_cast<int>(count);
  if (m2 > 0) {
    s.meanPercentChange = Stored((fallSum + riseSum) / m2);
    s.meanRelativeChange = Stored(sumRel / m2);
  }

  // Pass 3: the last seven AnalysisDays up to the end date are the list's last seven.
  int priced = 0;
  double lastSum = 0;
  for (std::size_t k = 0; k < 7 && k < count; ++k) {
    const double p = price[count - 1 - k];
    if (p > 0) {
      ++priced;
      lastSum += p;
    }
  }
  if (priced > 0) s.meanLastSeven = Stored(lastSum / priced);
}

int ClassifyShare(double x) {
  if (x == 1.0) return 2;
  if (x >= 0.75) return 1;
  if (x >= 0.5) return 0;
  if (x >= 0.25) return -1;
  if (x >= 0) return -2;
  return 0;
}

TrendClass ClassOfRating(int rating) {
  if (rating >= 3) return kRising;
  if (rating >= 1) return kStablePlus;
  if (rating == 0) return kStable;
  if (rating >= -2) return kStableMinus;
  return kFalling;
}

TrendClass RateTrend() { return RateTrend(store::Exchange.record); }

TrendClass RateTrend(const store::StockRecord& rec) {
  Statistics& s = AnalysisStats;
  const DayMonth end = AnalysisEndDate;
  const double p = PriceOn(rec, end.day, end.month);
  int rating = 0;
  // 1. Where the price lies between minimum and maximum.
  if (s.minimum != kBigR && s.maximum != kBigR) rating += Compare(Sub(p, s.minimum), Sub(s.maximum, p));
  // 2.-5.
  rating += Compare(p, s.mean);
  rating += Compare(p, s.meanWeeklyAverages);
  rating += Compare(s.meanLastSeven, s.meanWeeklyAverages);
  rating += Compare(s.meanPercentChange, 0.0);
  // 6. Share of rises.
  rating += ClassifyShare(s.shares[3]);
  // 7. Share of days whose percentage change exceeds the previous day's.
  const int a = s.risingChangeDays;
  const int b = s.analysisDays;
  rating += ClassifyShare(b == 0 ? 0.0 : Div(a, b));
  // 8. Relative change on the end date.
  const double r = (end.day >= 1 && end.day <= 31 && end.month >= 1 && end.month <= 12)
                       ? s.relativeChange[static_cast<std::size_t>(end.day - 1)][static_cast<std::size_t>(end.month - 1)]
                       : 0.0;
  rating += std::fabs(r) < 10 ? RoundHalfAway(Mul(5.0, r)) : 10;
  // 9. Mean relative change.
  const double v = s.meanRelativeChange;
  rating += std::fabs(v) < 5 ? RoundHalfAway(Mul(2.0, v)) : 5;
  // 10., 11. Rising months and weeks.
  rating += ClassifyShare(RisingShare(s.monthAverage, 1, 12));
  rating += ClassifyShare(RisingShare(s.weekAverage, 1, 53));
  // 12. The end week against the week before.
  const int w = calendar::WeekNumber(static_cast<std::uint8_t>(end.day), static_cast<std::uint8_t>(end.month));
  if (w > 1) rating += Compare(s.weekAverage[static_cast<std::size_t>(w)], s.weekAverage[static_cast<std::size_t>(w - 1)]);
  // 13. The end month against the month before.
  if (end.month > 1 && end.month <= 12)
    rating += Compare(s.monthAverage[static_cast<std::size_t>(end.month)],
                      s.monthAverage[static_cast<std::size_t>(end.month - 1)]);
  s.rating = rating;
  s.trend = ClassOfRating(rating);
  return s.trend;
}

void BackToLastPrice(calendar::DayMonth& date) { BackToLastPrice(date, store::Exchange.record); }

void BackToLastPrice(calendar::DayMonth& date, const store::StockRecord& rec) {
  while (PriceOn(rec, date.day, date.month) == 0) {
    date.day = static_cast<std::int16_t>(date.day - 1);
    if (!calendar::SeekTradingDay(date, false)) break;
  }
}

void InitAnalysis() {
  AnalysisEndDate = DayMonth{};
  AnalysisStats = Statistics{};
  g_tablesMatchList = false;
}

}  // namespace kurvan::analysis
