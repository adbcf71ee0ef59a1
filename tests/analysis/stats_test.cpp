// Price statistics and trend rating.
#include "analysis/stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "calendar/calendar.h"
#include "store/exchange_state.h"

namespace kurvan::analysis {
namespace {

using calendar::DayMonth;
using store::Real48;
using store::StockRecord;

// The casts are needed because braces refuse to narrow an int to the 16-bit fields.
DayMonth DM(int day, int month) { return DayMonth{static_cast<std::int16_t>(day), static_cast<std::int16_t>(month)}; }

// Fixture around one record, rec_, and the global state the statistics read. A test builds the
// calendar with Year, enters prices and calls Rate, which sets the end date, computes and then
// rates. Prices stay in rec_ between calls, so a second Rate sees earlier ones too. HolidayMode is
// global and is therefore put back to 0 at the end.
class StatsTest : public ::testing::Test {
 protected:
  StatsTest() {
    InitAnalysis();
    calendar::HolidayMode = 0;
  }
  ~StatsTest() override { calendar::HolidayMode = 0; }
  void Year(int y) {
    // The year and the calendar table belong together; a test that changes the year has to go
    // through here to keep them in step.
    calendar::CurrentYear = static_cast<std::uint16_t>(y);
    calendar::BuildCalendar(y);
  }
  void Price(int day, int month, double p) { rec_.Price(day, month) = Real48(p); }
  TrendClass Rate(const DayMonth& end) {
    // The order matters: ComputeStatistics reads the end date, and RateTrend builds on the figures
    // ComputeStatistics leaves in AnalysisStats.
    AnalysisEndDate = end;
    ComputeStatistics(rec_);
    return RateTrend(rec_);
  }
  StockRecord rec_;
};

TEST_F(StatsTest, ClassifyShare) {
  struct Case {
    double x;
    int expected;
  };
  // Each limit belongs to the class above it: 0.75 gives 1 and 0.7499 gives 0. The 2 is for
  // exactly 1.0, so 1.5 falls to the class from 0.75 up, and a negative share gives 0.
  const Case cases[] = {{1.0, 2},  {0.99, 1},  {0.75, 1},  {0.7499, 0}, {0.5, 0}, {0.4999, -1},
                        {0.25, -1}, {0.2499, -2}, {0.0, -2}, {-0.01, 0},  {1.5, 1}};
  for (const Case& c : cases) EXPECT_EQ(ClassifyShare(c.x), c.expected) << c.x;
}

// Zero has a class of its own, 1 and 2 share one on the positive side as -1 and -2 do on the
// negative, and from 3 or -3 outward the class no longer changes.
TEST_F(StatsTest, ClassesOfRatings) {
  EXPECT_EQ(ClassOfRating(100), kRising);
  EXPECT_EQ(ClassOfRating(3), kRising);
  EXPECT_EQ(ClassOfRating(2), kStablePlus);
  EXPECT_EQ(ClassOfRating(1), kStablePlus);
  EXPECT_EQ(ClassOfRating(0), kStable);
  EXPECT_EQ(ClassOfRating(-1), kStableMinus);
  EXPECT_EQ(ClassOfRating(-2), kStableMinus);
  EXPECT_EQ(ClassOfRating(-3), kFalling);
  EXPECT_EQ(ClassOfRating(-100), kFalling);
  EXPECT_EQ(TrendWord(kFalling), "fallend");
  EXPECT_EQ(TrendWord(kStableMinus), "stabil -");
  EXPECT_EQ(TrendWord(kStable), "stabil");
  EXPECT_EQ(TrendWord(kStablePlus), "stabil +");
  EXPECT_EQ(TrendWord(kRising), "steigend");
}

TEST_F(StatsTest, StockWithoutPricesRatesMinusEightFallend) {
  Year(2024);
  EXPECT_EQ(int(Rate(DM(15, 6))), int(kFalling));
  const Statistics& s = AnalysisStats;
  // The four share terms give -2 each: rising days, days with a higher change than the day before,
  // rising months and rising weeks. The comparisons are all 0 against 0, and the minimum term is
  // skipped for want of a price.
  EXPECT_EQ(s.rating, -8);
  EXPECT_EQ(s.trend, kFalling);
  // The minimum keeps its starting value, since only real prices can lower it. The maximum also
  // looks at days without a price, and their 0 beats its negative start.
  EXPECT_EQ(s.minimum, store::RoundReal48(kBig));
  EXPECT_EQ(s.maximum, 0.0);
  EXPECT_EQ(s.mean, 0.0);
  EXPECT_EQ(s.meanWeeklyAverages, 0.0);
  for (double a : s.monthAverage) EXPECT_EQ(a, 0.0);
  for (double a : s.weekAverage) EXPECT_EQ(a, 0.0);
  EXPECT_EQ(s.meanLastSeven, 0.0);
  EXPECT_EQ(s.shares[3], 0.0);
}

TEST_F(StatsTest, RelativeChangeOfPointThreeOnTheEndDateAddsTwo) {
  // 2023: 2 and 3 January are the first two AnalysisDays (1 January is a Sunday).
  Year(2023);
  Price(2, 1, 100.0);
  Price(3, 1, 130.0);
  EXPECT_EQ(int(Rate(DM(3, 1))), int(kRising));
  const Statistics& s = AnalysisStats;
  // The change tables count from 0 for both day and month, so [2][0] is 3 January. The month and
  // week averages count from 1.
  EXPECT_NEAR(s.relativeChange[2][0], 0.3, 1e-9);
  // Table values are held in Real48 precision, so the exact comparison needs the expected quotient
  // rounded the same way.
  EXPECT_EQ(s.relativeChange[2][0], store::RoundReal48(30.0 / 100.0));
  EXPECT_NEAR(s.percentChange[2][0], 30.0, 1e-9);
  EXPECT_EQ(s.minimum, 100.0);
  EXPECT_EQ(s.maximum, 130.0);
  EXPECT_EQ(s.mean, 115.0);
  EXPECT_EQ(s.weekAverage[1], 115.0);
  EXPECT_EQ(s.meanWeeklyAverages, 115.0);
  EXPECT_EQ(s.meanLastSeven, 115.0);
  EXPECT_EQ(s.shares[3], 1.0);
  // The mean runs over both days analysed: 2 January has no predecessor and adds 0, giving 30 / 2.
  EXPECT_NEAR(s.meanPercentChange, 15.0, 1e-9);
  EXPECT_NEAR(s.meanRelativeChange, 0.15, 1e-9);
  // +1 +1 +1 0 +1 | +2 (rises) 0 (1 of 2 days above) | +2 (5 * 0,3 = 1,5) 0 | -2 -2 | 0 0
  EXPECT_EQ(s.rating, 4);
}

TEST_F(StatsTest, RelativeChangeOfMinusPointThreeAddsMinusTwo) {
  Year(2023);
  Price(2, 1, 100.0);
  Price(3, 1, 70.0);
  EXPECT_EQ(int(Rate(DM(3, 1))), int(kFalling));
  const Statistics& s = AnalysisStats;
  EXPECT_NEAR(s.relativeChange[2][0], -0.3, 1e-9);
  // -1 -1 -1 0 -1 | -2 -2 | -2 (-1,5) 0 (2 * -0,15 = -0,3) | -2 -2 | 0 0
  EXPECT_EQ(s.rating, -14);
  // Falls are reported as positive amounts. With a single fall the largest and the smallest are
  // the same.
  EXPECT_EQ(s.largestFall, 30.0);
  EXPECT_EQ(s.smallestFall, 30.0);
  EXPECT_EQ(s.shares[1], 1.0);
}

TEST_F(StatsTest, TwoConsecutivePricedDays) {
  Year(2024);
  Price(8, 1, 100.0);  // Monday
  Price(9, 1, 110.0);
  Rate(DM(9, 1));
  const Statistics& s = AnalysisStats;
  EXPECT_NEAR(s.relativeChange[8][0], 0.1, 1e-9);
  EXPECT_NEAR(s.percentChange[8][0], 10.0, 1e-9);
  EXPECT_EQ(s.shares[1], 0.0);
  EXPECT_EQ(s.shares[2], 0.0);
  // There is one change between two prices, and it is a rise, so its share is 1 / 1.
  EXPECT_EQ(s.shares[3], 1.0);
  EXPECT_EQ(s.largestRise, 10.0);
  EXPECT_EQ(s.smallestRise, 10.0);
  EXPECT_EQ(ClassifyShare(s.shares[3]), 2);
  // Days without a price take part in the variance with 0: 2..5 January (4 days) and the
  // two priced days; mean 105 over n = 2.
  EXPECT_NEAR(s.variance, (4 * 105.0 * 105.0 + 25.0 + 25.0) / 2.0, 1e-9);
}

TEST_F(StatsTest, PricedDayAfterADayWithoutPriceProducesNoChange) {
  Year(2024);
  Price(8, 1, 100.0);
  Price(10, 1, 120.0);  // 9 January has no price
  Rate(DM(10, 1));
  const Statistics& s = AnalysisStats;
  // A change needs a price on the analysed day directly before. The empty 9 January breaks the
  // chain, and 120 is not compared with the 100 of two days earlier.
  EXPECT_EQ(s.relativeChange[9][0], 0.0);
  EXPECT_EQ(s.percentChange[9][0], 0.0);
  // The shares are divided by the number of prices less one, here 1, but no change was counted, so
  // they need not add up to 1.
  EXPECT_EQ(s.shares[1] + s.shares[2] + s.shares[3], 0.0);
  EXPECT_EQ(s.largestRise, store::RoundReal48(kBig));  // never found, made absolute
  EXPECT_EQ(s.largestFall, store::RoundReal48(kBig));
}

TEST_F(StatsTest, UnchangedPriceCountsAsUnchanged) {
  Year(2024);
  Price(8, 1, 100.0);
  Price(9, 1, 100.0);
  Price(10, 1, 101.0);
  Rate(DM(10, 1));
  const Statistics& s = AnalysisStats;
  // Three prices give two changes, one of 0 and one of +1. The zero change counts as unchanged and
  // is not taken as the smallest rise.
  EXPECT_EQ(s.shares[2], 0.5);
  EXPECT_EQ(s.shares[3], 0.5);
  EXPECT_EQ(s.shares[1], 0.0);
  EXPECT_EQ(s.smallestRise, 1.0);
}

TEST_F(StatsTest, MonthAverageWithoutPriceOnItsFirstTradingDay) {
  Year(2024);
  // February 2024: 1 February (Thursday) without price, then 2 and 5 February.
  Price(2, 2, 10.0);
  Price(5, 2, 20.0);
  Price(15, 3, 99.0);  // after the end date: not analysed
  Rate(DM(29, 2));
  const Statistics& s = AnalysisStats;
  // Only days with a price go into the divisor: (10 + 20) / 2. Counting 1 February as well would
  // give 10.
  EXPECT_EQ(s.monthAverage[2], 15.0);
  EXPECT_EQ(s.monthAverage[1], 0.0);
  EXPECT_EQ(s.monthAverage[3], 0.0);
  EXPECT_EQ(s.maximum, 20.0);
}

TEST_F(StatsTest, PricesOnWeekendsAndHolidaysAreIgnoredInEveryMode) {
  Year(2024);
  Price(8, 1, 100.0);
  Price(13, 1, 500.0);  // Saturday
  Price(1, 1, 700.0);   // New Year, a Monday
  Price(9, 1, 110.0);
  // BackToLastPrice can stop on a Saturday in mode 2, but the statistics must not follow the mode:
  // 500 and 700 stay out of each figure.
  for (std::uint8_t mode = 0; mode <= 2; ++mode) {
    calendar::HolidayMode = mode;
    Rate(DM(31, 1));
    const Statistics& s = AnalysisStats;
    EXPECT_EQ(s.maximum, 110.0) << int(mode);
    EXPECT_EQ(s.mean, 105.0) << int(mode);
    EXPECT_EQ(s.monthAverage[1], 105.0) << int(mode);
  }
}

TEST_F(StatsTest, LastSevenAroundThirdOfMarch) {
  // 2023: 3 March is a Friday; the last seven AnalysisDays are 23, 24, 27, 28 February
  // and 1, 2, 3 March.
  Year(2023);
  const struct {
    int d, m;
    // The two prices of 1000 lie just outside the seven days, one before and one after, so a
    // window shifted by a single day would show at once in the mean.
    double p;
  } days[] = {{22, 2, 1000.0}, {23, 2, 1.0}, {24, 2, 2.0}, {27, 2, 3.0}, {28, 2, 4.0},
              {1, 3, 5.0},     {2, 3, 6.0},  {3, 3, 7.0}, {6, 3, 1000.0}};
  for (const auto& d : days) Price(d.d, d.m, d.p);
  Rate(DM(3, 3));
  EXPECT_EQ(AnalysisStats.meanLastSeven, 4.0);
  // A day without a price among them takes a slot but does not count.
  rec_.Price(24, 2) = Real48();
  Rate(DM(3, 3));
  // The empty day keeps its slot, so the window does not reach back to the 1000 of 22 February;
  // the sum 26 is divided by 6.
  EXPECT_EQ(AnalysisStats.meanLastSeven, store::RoundReal48((1.0 + 3 + 4 + 5 + 6 + 7) / 6.0));
  // In a leap year the walk starts at 29 February: 2024, end 1 March (Friday): 1 March,
  // 29, 28, 27, 26, 23, 22 February.
  Year(2024);
  StockRecord r;
  // The prices of 2023 would otherwise still be in the record and mix with those of the leap year.
  rec_ = r;
  Price(21, 2, 1000.0);
  for (int d : {22, 23, 26, 27, 28, 29}) Price(d, 2, 10.0);
  Price(1, 3, 80.0);
  Rate(DM(1, 3));
  // The seven days hold one 80 and six 10s: 140 / 7 = 20. The 1000 on 21 February must stay
  // outside.
  EXPECT_EQ(AnalysisStats.meanLastSeven, 20.0);
}

TEST_F(StatsTest, SinglePriceGivesMinusTwoForEachShareTerm) {
  Year(2024);
  Price(15, 5, 50.0);  // Wednesday
  Rate(DM(15, 5));
  const Statistics& s = AnalysisStats;
  // Term 1: 0 vs 0; 2, 3: 50 vs 50; 4: 50 vs 50 ... all even; shares -2 four times;
  // term 12 week 20 against week 19 (0): +1; term 13 May (50) against April (0): +1.
  EXPECT_EQ(s.mean, 50.0);
  EXPECT_EQ(s.meanLastSeven, 50.0);
  const int week = calendar::WeekNumber(15, 5);
  EXPECT_EQ(s.weekAverage[static_cast<std::size_t>(week)], 50.0);
  // Mean of weekly averages: 50 / week number, so P and the last seven lie above it.
  EXPECT_NEAR(s.meanWeeklyAverages, 50.0 / week, 1e-9);
  // Written out term by term in the order of the rating, 13 terms in all. The sum is -4, which
  // lies in the falling class.
  EXPECT_EQ(s.rating, 0 + 0 + 1 + 1 + 0 - 2 - 2 + 0 + 0 - 2 - 2 + 1 + 1);
  EXPECT_EQ(int(s.trend), int(kFalling));
}

TEST_F(StatsTest, MeanOfWeeklyAveragesCountsWeeksWithoutPrices) {
  Year(2024);  // starts on a Monday: week 1 is 1-7 January
  Price(2, 1, 10.0);   // week 1
  Price(16, 1, 40.0);  // week 3; week 2 has no price
  Rate(DM(17, 1));
  EXPECT_EQ(AnalysisStats.weekAverage[1], 10.0);
  EXPECT_EQ(AnalysisStats.weekAverage[2], 0.0);
  EXPECT_EQ(AnalysisStats.weekAverage[3], 40.0);
  // The divisor is the number of the end date's week, so the empty week 2 counts with 0: (10 + 0 +
  // 40) / 3.
  EXPECT_EQ(AnalysisStats.meanWeeklyAverages, store::RoundReal48(50.0 / 3.0));
}

TEST_F(StatsTest, ExpectationAndMeans) {
  Year(2024);
  Price(8, 1, 100.0);
  Price(9, 1, 110.0);  // +10 %
  Price(10, 1, 99.0);  // -10 %
  Price(11, 1, 99.0);  // 0 %
  Rate(DM(11, 1));
  const Statistics& s = AnalysisStats;
  // Four prices give three changes, one of each kind, so every share is a third.
  EXPECT_NEAR(s.shares[1], 1.0 / 3, 1e-9);
  EXPECT_NEAR(s.shares[2], 1.0 / 3, 1e-9);
  EXPECT_NEAR(s.shares[3], 1.0 / 3, 1e-9);
  // expectation = share(rise) * 10 + share(fall) * -10 + share(unchanged) * 0 (+ 0 for
  // the days without change, counted as unchanged).
  EXPECT_NEAR(s.expectation, 0.0, 1e-9);
  // Over the 8 AnalysisDays 2..11 January.
  EXPECT_NEAR(s.meanPercentChange, 0.0, 1e-9);
  EXPECT_NEAR(s.meanRelativeChange, 0.0, 1e-9);
  EXPECT_EQ(s.largestRise, 10.0);
  // Rises and falls are measured in price units, not per cent: 110 to 99 is a fall of 11, though
  // its percentage is 10.
  EXPECT_EQ(s.largestFall, 11.0);
  EXPECT_EQ(s.smallestFall, 11.0);
}

TEST_F(StatsTest, UsesTheRecordBufferByDefault) {
  Year(2023);
  store::Exchange.record = StockRecord{};
  store::Exchange.record.Price(2, 1) = Real48(100.0);
  store::Exchange.record.Price(3, 1) = Real48(130.0);
  AnalysisEndDate = DM(3, 1);
  // Without an argument both functions work on store::Exchange.record. The prices repeat those of
  // the test with the rise of 0.3, so the rating must be 4 again.
  ComputeStatistics();
  EXPECT_EQ(int(RateTrend()), int(kRising));
  EXPECT_EQ(AnalysisStats.rating, 4);
  // The record buffer is global, so it is emptied again for the tests that follow.
  store::Exchange.record = StockRecord{};
}

TEST_F(StatsTest, BackToLastPrice) {
  Year(2024);
  Price(10, 1, 5.0);   // Wednesday
  Price(13, 1, 7.0);   // Saturday: never reached backwards in mode 0
  DayMonth d = DM(10, 1);
  BackToLastPrice(d, rec_);
  EXPECT_EQ(d, DM(10, 1));  // a priced date stays
  d = DM(16, 1);
  // The date is changed in place. The walk from the 16th passes over the priced Saturday and ends
  // on Wednesday the 10th.
  BackToLastPrice(d, rec_);
  EXPECT_EQ(d, DM(10, 1));
  // No price before: the first trading day of the year.
  d = DM(9, 1);
  BackToLastPrice(d, rec_);
  // The walk never turns forward to the price on the 10th. It ends at 2 January because the 1st is
  // a holiday.
  EXPECT_EQ(d, DM(2, 1));
  // Mode 2 stops on the Saturday.
  calendar::HolidayMode = 2;
  d = DM(16, 1);
  BackToLastPrice(d, rec_);
  EXPECT_EQ(d, DM(13, 1));
}

TEST_F(StatsTest, EndDateNotSetAnalysesNothing) {
  Year(2024);
  Price(8, 1, 100.0);
  // InitAnalysis in the fixture leaves the date at 0.0, which stands for not set. The statistics
  // then cover no day at all, even with a price in the record.
  EXPECT_EQ(AnalysisEndDate, DM(0, 0));
  Rate(DM(0, 0));
  EXPECT_EQ(AnalysisStats.mean, 0.0);
}

TEST_F(StatsTest, TablesOfTheNextStockHoldNothingOfThePrevious) {
  Year(2024);
  for (int d = 1; d <= 31; ++d)
    for (int m = 1; m <= 12; ++m) Price(d, m, 10.0 + d + m);
  Rate(DM(31, 12));
  EXPECT_NE(AnalysisStats.percentChange[2][0], 0.0);  // 3 January
  rec_ = StockRecord{};
  Rate(DM(31, 12));
  // The whole tables are checked, as a leftover could sit in any cell the second run did not
  // write.
  for (const auto& row : AnalysisStats.percentChange)
    for (double v : row) EXPECT_EQ(v, 0.0);
  for (const auto& row : AnalysisStats.relativeChange)
    for (double v : row) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(AnalysisStats.rating, -8);
}

// ---- the optimised statistics against a literal step-by-step version --------------------

namespace reference {

// Results of the reference computation. month, week and shares are used from index 1, where shares
// holds falls, unchanged and rises in this order; rel and pct are indexed by day - 1 and month -
// 1.
struct Stats {
  double minimum, maximum, mean, largestRise, largestFall, variance, smallestRise, smallestFall;
  double meanPct, expectation, meanWeekly, meanRel, meanLastSeven;
  std::array<double, 13> month{};
  std::array<double, 54> week{};
  std::array<double, 4> shares{};
  std::array<std::array<double, 12>, 31> rel{}, pct{};
  int rating;
};

// The rating algorithm, step by step, with the days found by scanning the calendar and
// the weeks by WeekNumber for each day.
Stats Compute(const StockRecord& rec, DayMonth end) {
  // Rounded like the stored figures, so that a minimum never found compares equal to it later on.
  const double big = store::RoundReal48(kBig);
  // The empty braces set the plain doubles to 0. variance and expectation depend on this, as they
  // are only ever added to.
  Stats s{};
  s.minimum = big;
  // Each extreme starts at the far end of its search. Falls are negative differences, so the
  // largest fall is searched downward from +big and the smallest upward from -big.
  s.maximum = -big;
  s.largestRise = -big;
  s.largestFall = big;
  s.smallestRise = big;
  s.smallestFall = -big;
  std::vector<DayMonth> days;
  // Full months are scanned to 31, so CalendarCell has to answer outside 1 to 5 for days a month
  // does not have. The list comes out in date order, which the change computation below depends
  // on.
  for (int m = 1; m <= end.month; ++m)
    for (int d = 1; d <= (m == end.month ? end.day : 31); ++d) {
      const int c = calendar::CalendarCell(d, m);
      if (c >= 1 && c <= 5) days.push_back(DM(d, m));
    }
  int n = 0;
  double sum = 0, monthSum[13] = {}, weekSum[54] = {};
  int monthCount[13] = {}, weekCount[54] = {}, counts[4] = {};
  // Price of the previous analysed day, or 0 when that day had none.
  double q = 0;
  for (const DayMonth& dm : days) {
    const double p = rec.PriceValue(dm.day, dm.month);
    // The total takes each day, but the count only days with a price. An empty day adds 0 and
    // leaves the average as it is.
    monthSum[dm.month] += p;
    if (p > 0) ++monthCount[dm.month];
    if (p > 0) {
      ++n;
      sum += p;
    }
    const int w = calendar::WeekNumber(static_cast<std::uint8_t>(dm.day), static_cast<std::uint8_t>(dm.month));
    // A week number below 1 has no place in the table and is passed over.
    if (w >= 1) {
      weekSum[w] += p;
      if (p > 0) ++weekCount[w];
    }
    if (p > 0 && p < s.minimum) s.minimum = p;
    // There is no test for a price here, so a day without one raises the maximum from -big to 0.
    // That is where the 0 for an empty stock comes from.
    if (p > s.maximum) s.maximum = p;
    // Both neighbours need a price. The test on q stops a change right after a gap.
    if (n > 1 && p > 0 && q > 0) {
      const double diff = p - q;
      s.largestRise = std::max(s.largestRise, diff);
      if (diff < 0 && diff < s.largestFall) s.largestFall = diff;
      if (diff > 0 && diff < s.smallestRise) s.smallestRise = diff;
      if (diff < 0 && diff > s.smallestFall) s.smallestFall = diff;
      s.rel[dm.day - 1][dm.month - 1] = store::RoundReal48(diff / q);
      // The percentage is rounded before it is sorted into a class, so the class fits the value
      // kept in the table.
      const double pct = store::RoundReal48(p * 100 / q - 100);
      s.pct[dm.day - 1][dm.month - 1] = pct;
      ++counts[pct < 0 ? 1 : pct == 0 ? 2 : 3];
    }
    // Assigned for empty days as well: their 0 is what keeps the next priced day from producing a
    // change.
    q = p;
  }
  // Signs are dropped only after the search is over, since the comparisons above need them. A
  // value never found turns into plain big here.
  s.maximum = std::fabs(s.maximum);
  s.largestRise = std::fabs(s.largestRise);
  s.largestFall = std::fabs(s.largestFall);
  s.smallestFall = std::fabs(s.smallestFall);
  s.mean = n > 0 ? store::RoundReal48(sum / n) : 0;
  for (int m = 1; m <= 12; ++m)
    if (monthCount[m] > 0) s.month[m] = store::RoundReal48(monthSum[m] / monthCount[m]);
  for (int w = 1; w <= 53; ++w)
    if (weekCount[w] > 0) s.week[w] = store::RoundReal48(weekSum[w] / weekCount[w]);
  const int endWeek = calendar::WeekNumber(static_cast<std::uint8_t>(end.day), static_cast<std::uint8_t>(end.month));
  if (endWeek > 0) {
    double t = 0;
    // Weeks without a price add 0 but still count in the divisor, for example 10, 0 and 40 over
    // three weeks.
    for (int w = 1; w <= endWeek; ++w) t += s.week[w];
    s.meanWeekly = store::RoundReal48(t / endWeek);
  }
  if (n > 1)
    for (int k = 1; k <= 3; ++k) s.shares[k] = store::RoundReal48(static_cast<double>(counts[k]) / (n - 1));
  double sumPct = 0, sumRel = 0;
  int m2 = 0;
  // A second pass is needed because the variance uses the finished mean and the expectation the
  // finished shares.
  for (const DayMonth& dm : days) {
    const double p = rec.PriceValue(dm.day, dm.month);
    const double c = s.pct[dm.day - 1][dm.month - 1];
    // Empty days enter with a price of 0, while the divisor remains the number of priced days.
    if (n > 0) s.variance += (p - s.mean) * (p - s.mean) / n;
    s.expectation += s.shares[c < 0 ? 1 : c == 0 ? 2 : 3] * c;
    ++m2;
    sumPct += c;
    sumRel += s.rel[dm.day - 1][dm.month - 1];
  }
  if (m2 > 0) {
    s.meanPct = sumPct / m2;
    s.meanRel = sumRel / m2;
  }
  double last[8] = {};
  // Slots are filled from 7 down to 1 while walking back from the end date. Each trading day takes
  // a slot, priced or not, and both loops stop once slot reaches 0.
  int slot = 7;
  for (int m = end.month; m >= 1 && slot >= 1; --m)
    for (int d = (m == end.month ? end.day : 31); d >= 1 && slot >= 1; --d) {
      const int c = calendar::CalendarCell(d, m);
      if (c >= 1 && c <= 5) last[slot--] = rec.PriceValue(d, m);
    }
  int priced = 0;
  double lastSum = 0;
  for (int k = 1; k <= 7; ++k)
    if (last[k] > 0) {
      ++priced;
      lastSum += last[k];
    }
  s.meanLastSeven = priced ? store::RoundReal48(lastSum / priced) : 0;

  // The rating, term by term.
  auto compare = [](double a, double b) { return a < b ? -1 : a > b ? 1 : 0; };
  // Share of rises among successive averages above 0; empty months or weeks are skipped, not
  // treated as a drop. For 10, 0, 40 two averages remain, one comparison rises, and the result is
  // 1. Fewer than two averages give 0.
  auto rising = [](const double* averages, int first, int last) {
    int k = 0, u = 0;
    double previous = 0;
    for (int i = first; i <= last; ++i) {
      if (averages[i] <= 0) continue;
      if (k > 0 && averages[i] > previous) ++u;
      previous = averages[i];
      ++k;
    }
    return k <= 1 ? 0.0 : store::RoundReal48(static_cast<double>(u) / (k - 1));
  };
  const double p = rec.PriceValue(end.day, end.month);
  int rating = 0;
  // Without any price there is no range to place p in, so the term is left out. Otherwise it asks
  // whether p lies closer to the maximum or to the minimum.
  if (s.minimum != big && s.maximum != big)
    rating += compare(store::RoundReal48(p - s.minimum), store::RoundReal48(s.maximum - p));
  rating += compare(p, s.mean) + compare(p, s.meanWeekly) + compare(s.meanLastSeven, s.meanWeekly);
  rating += compare(s.meanPct, 0);
  rating += ClassifyShare(s.shares[3]);
  int above = 0;
  // Compares the percentage change of each day with that of the day before, not the prices. The
  // division is by all days, so for two days one increase gives 1 / 2 and the class 0.
  for (std::size_t k = 1; k < days.size(); ++k)
    if (s.pct[days[k].day - 1][days[k].month - 1] > s.pct[days[k - 1].day - 1][days[k - 1].month - 1]) ++above;
  rating += ClassifyShare(days.empty() ? 0.0 : store::RoundReal48(static_cast<double>(above) / days.size()));
  // The end date is used as an index here, so day and month must be at least 1; the caller moves
  // it to a trading day first.
  const double r = s.rel[end.day - 1][end.month - 1];
  // Halves are rounded away from zero: 0.3 gives 1.5 and counts 2, -0.3 counts -2.
  rating += std::fabs(r) < 10 ? static_cast<int>(std::round(store::RoundReal48(5 * r))) : 10;
  const double v = store::RoundReal48(s.meanRel);
  rating += std::fabs(v) < 5 ? static_cast<int>(std::round(store::RoundReal48(2 * v))) : 5;
  rating += ClassifyShare(rising(s.month.data(), 1, 12)) + ClassifyShare(rising(s.week.data(), 1, 53));
  // The first week and the first month have no predecessor, so their terms drop out.
  if (endWeek > 1) rating += compare(s.week[endWeek], s.week[endWeek - 1]);
  if (end.month > 1) rating += compare(s.month[end.month], s.month[end.month - 1]);
  s.rating = rating;
  return s;
}

}  // namespace reference

void ExpectClose(double got, double want, const char* what, int round) {
  // The tolerance grows with the expected value but never falls below 1e-9: for 500 it is 5e-7.
  // That leaves room for sums added up in a different order.
  EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what << " in round " << round;
}

TEST_F(StatsTest, AgreesWithTheStepByStepVersionOnRandomStocks) {
  // The fixed seed makes each run repeat the same stocks, so the round number in a message is
  // enough to find a failing case again.
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    const int year = 1990 + static_cast<int>(rng() % 60);
    Year(year);
    rec_ = StockRecord{};
    double price = 1 + rng() % 50000 / 100.0;
    const int gapPercent = static_cast<int>(rng() % 40);
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) {
        // A random walk with steps of at most 5 % either way, rounded to two decimals and held at
        // 0.01 or more so that it cannot turn into a day without a price.
        price = std::max(0.01, std::round(price * (1 + (static_cast<int>(rng() % 201) - 100) / 2000.0) * 100) / 100);
        if (static_cast<int>(rng() % 100) >= gapPercent) rec_.Price(d, m) = Real48(price);
        // Copies the cell of the day before, which may itself be empty; then this becomes one more
        // gap. On the first of a month it copies onto itself and changes nothing.
        if (rng() % 50 == 0) rec_.Price(d, m) = rec_.Price(d > 1 ? d - 1 : d, m);  // unchanged days
      }
    DayMonth end = DM(1 + static_cast<int>(rng() % 31), 1 + static_cast<int>(rng() % 12));
    // The random date may be a weekend or may not exist, such as 31 February, while the reference
    // needs a trading day to index its tables.
    calendar::SeekTradingDay(end, false);
    AnalysisEndDate = end;
    ComputeStatistics(rec_);
    const reference::Stats want = reference::Compute(rec_, end);
    const Statistics& s = AnalysisStats;
    ExpectClose(s.minimum, want.minimum, "minimum", round);
    ExpectClose(s.maximum, want.maximum, "maximum", round);
    ExpectClose(s.mean, want.mean, "mean", round);
    ExpectClose(s.largestRise, want.largestRise, "largest rise", round);
    ExpectClose(s.largestFall, want.largestFall, "largest fall", round);
    ExpectClose(s.smallestRise, want.smallestRise, "smallest rise", round);
    ExpectClose(s.smallestFall, want.smallestFall, "smallest fall", round);
    ExpectClose(s.variance, want.variance, "variance", round);
    ExpectClose(s.meanPercentChange, want.meanPct, "mean percentage change", round);
    ExpectClose(s.expectation, want.expectation, "expectation", round);
    ExpectClose(s.meanWeeklyAverages, want.meanWeekly, "mean of weekly averages", round);
    ExpectClose(s.meanRelativeChange, want.meanRel, "mean relative change", round);
    ExpectClose(s.meanLastSeven, want.meanLastSeven, "mean of the last seven", round);
    // From here on the comparison is exact: averages, shares and table cells are rounded to Real48
    // on both sides, which is expected to absorb differences in the order of adding.
    for (int m = 1; m <= 12; ++m) ASSERT_EQ(s.monthAverage[m], want.month[m]) << "month " << m << " round " << round;
    for (int w = 1; w <= 53; ++w) ASSERT_EQ(s.weekAverage[w], want.week[w]) << "week " << w << " round " << round;
    for (int k = 1; k <= 3; ++k) ASSERT_EQ(s.shares[k], want.shares[k]) << "share " << k << " round " << round;
    RateTrend(rec_);
    // s refers to AnalysisStats itself, so it shows the rating RateTrend has just stored.
    ASSERT_EQ(s.rating, want.rating) << "round " << round;
    ASSERT_EQ(RateStock(rec_).rating, want.rating) << "round " << round;
    for (int d = 0; d < 31; ++d)
      for (int m = 0; m < 12; ++m) {
        ASSERT_EQ(s.relativeChange[d][m], want.rel[d][m]) << d + 1 << "." << m + 1 << " round " << round;
        ASSERT_EQ(s.percentChange[d][m], want.pct[d][m]) << d + 1 << "." << m + 1 << " round " << round;
      }
  }
}


// The rating alone must be the rating of the whole statistics, whatever the prices: gaps,
// unchanged days, prices outside the usual range or spread over a factor of 16 or more
// (where the changes take the careful rounding and the sums their date order), prices
// below zero, zeros of any encoding, every kind of end date, and in every holiday mode.
TEST_F(StatsTest, RatingAloneAgreesWithTheRatingOfTheWholeStatistics) {
  std::mt19937 rng(4711);
  for (int round = 0; round < 3000; ++round) {
    Year(1990 + static_cast<int>(rng() % 60));
    calendar::HolidayMode = static_cast<std::uint8_t>(rng() % 3);
    rec_ = StockRecord{};
    const bool extreme = rng() % 4 == 0;
    // One round in four starts at a power of two between 2^-40 and 2^39; the others start between
    // 1.00 and 500.99.
    double price = extreme ? std::ldexp(1.0, static_cast<int>(rng() % 80) - 40) : 1 + rng() % 50000 / 100.0;
    const int gapPercent = static_cast<int>(rng() % 60);
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) {
        // Rounding to two decimals turns very small prices into 0, and the lower limit then holds
        // them at 1e-9. A start of 2^-10, about 0.001, therefore stays at 1e-9 from the first day
        // on.
        price = std::max(1e-9, std::round(price * (1 + (static_cast<int>(rng() % 201) - 100) / 2000.0) * 100) / 100);
        if (static_cast<int>(rng() % 100) >= gapPercent) rec_.Price(d, m) = Real48(price);
        if (rng() % 30 == 0) rec_.Price(d, m) = rec_.Price(d > 1 ? d - 1 : d, m);
        if (rng() % 200 == 0) rec_.Price(d, m) = Real48(-price);
        // Single outliers from 2^-60 to 2^59 spread the prices of one stock far apart.
        if (extreme && rng() % 100 == 0) rec_.Price(d, m) = Real48(std::ldexp(1.0, static_cast<int>(rng() % 120) - 60));
        if (rng() % 150 == 0) {  // exponent 0 with any other bytes: no price
          const std::uint64_t r = rng();
          // The first byte is the exponent, and 0 there means zero whatever follows. The last byte
          // always has its top bit set, so the sign bit is on as well.
          const std::uint8_t zero[6] = {0, static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                                        static_cast<std::uint8_t>(r >> 16), static_cast<std::uint8_t>(r >> 24),
                                        static_cast<std::uint8_t>(r >> 32 | 0x80)};
          rec_.Price(d, m) = Real48::FromBytes(zero);
        }
      }
    // Day 0 to 32 and month 0 to 13 reach past both ends of the calendar. Half of the rounds keep
    // such a date, which is why this test does not call the reference computation: that would
    // index its tables with it.
    DayMonth end = DM(static_cast<int>(rng() % 33), static_cast<int>(rng() % 14));
    if (rng() % 2) {
      end = DM(1 + static_cast<int>(rng() % 31), 1 + static_cast<int>(rng() % 12));
      calendar::SeekTradingDay(end, false);
    }
    AnalysisEndDate = end;
    // Runs before ComputeStatistics, while AnalysisStats still holds the previous round, so
    // RateStock cannot pass by reading figures prepared for this record.
    const StockRating fast = RateStock(rec_);
    ComputeStatistics(rec_);
    const TrendClass trend = RateTrend(rec_);
    ASSERT_EQ(fast.rating, AnalysisStats.rating) << "round " << round;
    ASSERT_EQ(fast.trend, trend) << "round " << round;
  }
}

}  // namespace
}  // namespace kurvan::analysis
