#include "analysis/stats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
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
  // For the rating: where in a StockRecord the eight bytes end with each day's price,
  // and the first day of each month (1..12, [13] the count) and week (0..53, [54] the
  // count) in the list; a month or week without days starts where the next one does.
  std::vector<std::uint32_t> load;
  std::array<std::uint16_t, 14> monthStart{};
  std::array<std::uint16_t, 55> weekStart{};
};

// Counts the rebuilds of the list; the per-day tables of AnalysisStats are cleared
// when they were last written for another list (0: not since InitAnalysis).
std::uint64_t g_dayListSerial = 0;
std::uint64_t g_tablesSerial = 0;

// The list is looked up once per stock: the tables compared in words, without a call.
bool SameTable(const std::array<std::array<calendar::DayCode, 12>, 31>& a,
               const std::array<std::array<calendar::DayCode, 12>, 31>& b) {
  static_assert(sizeof a % 8 == 0);
  const auto* x = reinterpret_cast<const unsigned char*>(&a);
  const auto* y = reinterpret_cast<const unsigned char*>(&b);
  std::uint64_t differ = 0;
  for (std::size_t k = 0; k + 8 <= sizeof a; k += 8) {
    std::uint64_t u, v;
    std::memcpy(&u, x + k, 8);
    std::memcpy(&v, y + k, 8);
    differ |= u ^ v;
  }
  return differ == 0;
}

void IndexDays(DayList& list) {
  const auto count = static_cast<std::uint16_t>(list.days.size());
  list.load.clear();
  for (const AnalysisDayInfo& d : list.days)
    list.load.push_back(static_cast<std::uint32_t>(offsetof(store::StockRecord, prices) + d.cell * store::Real48::kSize - 2));
  list.monthStart.fill(count);
  list.weekStart.fill(count);
  for (std::size_t i = count; i-- > 0;) {
    for (std::size_t m = 1; m <= list.days[i].month; ++m) list.monthStart[m] = static_cast<std::uint16_t>(i);
    for (std::size_t w = 0; w <= list.days[i].week; ++w) list.weekStart[w] = static_cast<std::uint16_t>(i);
  }
}

const DayList& AnalysisDays(const DayMonth& end) {
  static DayList list;
  if (list.valid && list.end == end && SameTable(list.table, calendar::CalendarTable)) return list;
  ++g_dayListSerial;
  list.valid = true;
  list.end = end;
  list.table = calendar::CalendarTable;
  list.days.clear();
  IndexDays(list);
  if (end.month < 1) return list;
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
  IndexDays(list);
  return list;
}

double PriceOn(const store::StockRecord& rec, int day, int month) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0.0;
  return rec.PriceValue(day, month);
}

// Nearest integer, halves away from zero.
int RoundHalfAway(double v) { return static_cast<int>(std::round(v)); }

// -1, 0 or +1 as a is below, equal to or above b.
int Compare(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// RoundReal48 for a value known to lie in Real48's range or to be +0: the fraction
// rounded in place, without a branch, so that the loops over the days vectorise.
inline double RoundInRange(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  return std::bit_cast<double>((bits + 0xFFF + ((bits >> 13) & 1)) & ~std::uint64_t{0x1FFF});
}

// The rating's vector code is in GCC's notation; other compilers take the plain loops.
#if defined(__GNUC__) && !defined(__clang__)
#define KURVAN_VECTORS 1
#else
#define KURVAN_VECTORS 0
#endif

// Prices between these bounds keep every quotient of two of them (and 100 times it)
// well inside Real48's range, so the changes can be rounded by RoundInRange.
constexpr double kSafeLow = 0x1p-40, kSafeHigh = 0x1p40;

// What the statistics and the rating share: the prices of the AnalysisDays in list
// order, the day-to-day changes and the sums and counts of pass 1 that the rating reads.
struct DayFigures {
  std::size_t count = 0;
  std::array<double, 372> price, relative, percent;
  double minimum = 0, maximum = 0;
  int n = 0;
  double sum = 0;
  // Written by CountDays and RatingDays (index 0 of the months is never read): not
  // cleared on construction, once per stock.
  std::array<double, 13> monthSum;
  std::array<int, 13> monthCount;
  std::array<double, 54> weekSum;
  std::array<int, 54> weekCount;
  int changes = 0, falls = 0, rises = 0;
  double fallSum = 0, riseSum = 0;  // sums of the percentage changes by their sign
  double sumRel = 0;
  int aboveBefore = 0;  // days after the first whose percentage change exceeds the day before's
  // Set by RatingDays: the positive prices' binary exponents at most 4 apart and every
  // price in the safe range, so that sums of prices and of their averages are exact in
  // any order.
  bool exact = false;
};

// The changes of day i against the day before, both prices in the safe range or 0 or
// below: divided whatever the day before's price is, the quotients of a day without a
// change masked to 0.
inline void ChangeInRange(DayFigures& f, std::size_t i) {
  const double p = f.price[i];
  const double q = f.price[i - 1];
  const double rel = RoundInRange((p - q) / q);
  const double pct = RoundInRange(p * 100.0 / q - 100.0);
  const std::uint64_t keep = -static_cast<std::uint64_t>((p > 0) & (q > 0));
  f.relative[i] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(rel) & keep);
  f.percent[i] = std::bit_cast<double>(std::bit_cast<std::uint64_t>(pct) & keep);
}

// The day-to-day differences, which only the statistics show.
struct Differences {
  double lowest = kBigR, highest = -kBigR, smallestRise = kBigR, smallestFall = -kBigR;
};

// Fills f (and with kDifferences d) from the record over the list's days. A change needs
// a price on the day and on the AnalysisDay before (which makes at least two priced
// days: n > 1); without one the changes are 0. Every figure is summed in date order, as
// a literal reading of the passes would; adding a 0 leaves a sum unchanged.
template <bool kDifferences>
void CountDays(const store::StockRecord& rec, const DayList& list, DayFigures& f, Differences* d) {
  const std::vector<AnalysisDayInfo>& days = list.days;
  const std::size_t count = days.size();
  f.count = count;
  double minimum = kBigR, maximum = -kBigR;
  for (std::size_t i = 0; i < count; ++i) {
    const double p = rec.prices[days[i].cell].ToDouble();
    f.price[i] = p;
    minimum = std::min(minimum, p > 0 ? p : kBigR);
    maximum = std::max(maximum, p);
  }
  f.minimum = minimum;
  f.maximum = maximum;

  // The divisions of all days are independent of each other: a loop of their own,
  // without branches when every price is in the safe range.
  if (count > 0) f.relative[0] = f.percent[0] = 0;
  if (minimum >= kSafeLow && maximum <= kSafeHigh) {
    std::size_t i = 1;
#if defined(__GNUC__)
    // Two days at a time in vector registers; the same operations, lane by lane.
    using Doubles = double __attribute__((vector_size(16)));
    using Bits = std::uint64_t __attribute__((vector_size(16)));
    using Mask = std::int64_t __attribute__((vector_size(16)));
    const Doubles zero = {0.0, 0.0}, hundred = {100.0, 100.0};
    const Bits half = {0xFFF, 0xFFF}, one = {1, 1}, cut = {~std::uint64_t{0x1FFF}, ~std::uint64_t{0x1FFF}};
    auto round = [&](Doubles v) {
      Bits b;
      std::memcpy(&b, &v, sizeof b);
      b = (b + half + ((b >> 13) & one)) & cut;
      return b;
    };
    for (; i + 2 <= count; i += 2) {
      Doubles p, q;
      std::memcpy(&p, &f.price[i], sizeof p);
      std::memcpy(&q, &f.price[i - 1], sizeof q);
      const Bits keep = reinterpret_cast<Bits>(static_cast<Mask>((p > zero) & (q > zero)));
      const Bits rel = round((p - q) / q) & keep;
      const Bits pct = round(p * hundred / q - hundred) & keep;
      std::memcpy(&f.relative[i], &rel, sizeof rel);
      std::memcpy(&f.percent[i], &pct, sizeof pct);
    }
#endif
    for (; i < count; ++i) ChangeInRange(f, i);
  } else {
    for (std::size_t i = 1; i < count; ++i) {
      const double p = f.price[i];
      const double q = f.price[i - 1];
      double rel = 0;
      double pct = 0;
      if (p > 0 && q > 0) {
        rel = Stored((p - q) / q);
        pct = Stored(p * 100.0 / q - 100.0);
      }
      f.relative[i] = rel;
      f.percent[i] = pct;
    }
  }

  // Pass 1, all sums in one loop so that their additions overlap. Days of one month or
  // week come one after the other: their sums are kept in registers and put into the
  // tables when the month or week changes. A day without a change has a percentage
  // change of 0: it adds nothing and counts neither as a fall nor as a rise. Prices and
  // signs are not predictable: no branches on them.
  f.monthSum = {};
  f.monthCount = {};
  f.weekSum = {};
  f.weekCount = {};
  std::size_t month = count ? days[0].month : 0;
  std::size_t week = count ? days[0].week : 0;
  double runMonthSum = 0, runWeekSum = 0, sum = 0;
  int runMonthCount = 0, runWeekCount = 0, n = 0;
  int changes = 0, falls = 0, rises = 0, aboveBefore = 0;
  double fallSum = 0, riseSum = 0, sumRel = 0, previousPct = 0, q = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const AnalysisDayInfo& day = days[i];
    if (day.month != month) {
      f.monthSum[month] = runMonthSum;
      f.monthCount[month] = runMonthCount;
      month = day.month;
      runMonthSum = 0;
      runMonthCount = 0;
    }
    if (day.week != week) {
      f.weekSum[week] = runWeekSum;  // week 0 is collected but never used
      f.weekCount[week] = runWeekCount;
      week = day.week;
      runWeekSum = 0;
      runWeekCount = 0;
    }
    const double p = f.price[i];
    const bool priced = p > 0;
    const double add = std::bit_cast<double>(std::bit_cast<std::uint64_t>(p) & -static_cast<std::uint64_t>(priced));
    runMonthSum += add;
    runMonthCount += priced;
    runWeekSum += add;
    runWeekCount += priced;
    n += priced;
    sum += add;
    const double pct = f.percent[i];
    const bool change = priced & (q > 0);
    changes += change;
    falls += pct < 0;
    rises += pct > 0;
    fallSum += std::min(pct, 0.0);
    riseSum += std::max(pct, 0.0);
    sumRel += f.relative[i];
    aboveBefore += (i > 0) & (pct > previousPct);
    previousPct = pct;
    if constexpr (kDifferences) {
      if (change) {
        const double diff = p - q;
        d->highest = std::max(d->highest, diff);
        d->lowest = std::min(d->lowest, diff);
        d->smallestRise = std::min(d->smallestRise, diff > 0 ? diff : kBigR);
        d->smallestFall = std::max(d->smallestFall, diff < 0 ? diff : -kBigR);
      }
    }
    q = p;
  }
  f.monthSum[month] = runMonthSum;
  f.monthCount[month] = runMonthCount;
  f.weekSum[week] = runWeekSum;
  f.weekCount[week] = runWeekCount;
  f.n = n;
  f.sum = sum;
  f.changes = changes;
  f.falls = falls;
  f.rises = rises;
  f.fallSum = fallSum;
  f.riseSum = riseSum;
  f.sumRel = sumRel;
  f.aboveBefore = aboveBefore;
}

// The rating's figures the short way, when the prices allow it: false (f unusable) when
// a price lies outside the safe range or the binary exponents of the positive prices lie
// more than 4 apart (prices more than a factor 16 to 32 apart). Within that span every
// sum of up to 372 positive prices is a multiple of the smallest price's last bit, and
// less than 2^53 of it, so the sums of the months, the weeks and the year come out
// exact in any order: they are taken
// from one running sum, as differences at the month and week starts, instead of three
// running sums. The changes' sums stay sums in date order. Every figure is the one
// CountDays gives.
#if KURVAN_VECTORS && defined(__x86_64__)
// Four days at a time: in one 256-bit register where the processor has AVX2, else in two.
__attribute__((target_clones("avx2", "default")))
#endif
bool RatingDays(const store::StockRecord& rec, const DayList& list, DayFigures& f) {
  const std::size_t count = list.days.size();
  f.count = count;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
  const std::uint32_t* load = list.load.data();
  // upTo[k]: the sum of the prices of the days before day k, pricedUpTo[k] their count.
  // (In any order, as the sums are exact wherever they are used.)
  std::array<double, 373> upTo;
  std::array<std::int64_t, 373> pricedUpTo;
  upTo[0] = 0;
  pricedUpTo[0] = 0;
  std::size_t i = 0;
#if KURVAN_VECTORS
  using Doubles = double __attribute__((vector_size(32)));
  using Bits = std::uint64_t __attribute__((vector_size(32)));
  using Mask = std::int64_t __attribute__((vector_size(32)));
  const Doubles big = {kBigR, kBigR, kBigR, kBigR}, zero = {};
  const Mask none = {};
  Doubles low = big, high = -big, carried = zero;
  Mask carriedCount = none;
  auto eight = [&](std::size_t k) {
    std::uint64_t v;
    std::memcpy(&v, bytes + load[k], sizeof v);
    return v >> 16;
  };
  for (; i + 4 <= count; i += 4) {
    const Bits six = {eight(i), eight(i + 1), eight(i + 2), eight(i + 3)};
    const Bits exponent = six & 0xFF;
    const Bits keep = -((exponent + 0xFF) >> 8);  // all ones unless the exponent is 0
    const Bits value = (((six >> 47) << 63) | ((exponent + (1023 - 129)) << 52) |
                        ((six >> 8) & store::real48_detail::kFractionMask) << 13) & keep;
    Doubles p;
    std::memcpy(&p, &value, sizeof p);
    std::memcpy(&f.price[i], &p, sizeof p);
    const Mask priced = static_cast<Mask>(p > zero);
    low = priced ? (p < low ? p : low) : low;
    high = p > high ? p : high;
    // Running sums within the four lanes, then on top of the days before (which wait
    // for nothing but one addition per four days).
    Doubles add = reinterpret_cast<Doubles>(value & reinterpret_cast<Bits>(priced));
    add += __builtin_shuffle(zero, add, Mask{3, 4, 5, 6});
    add += __builtin_shuffle(zero, add, Mask{2, 3, 4, 5});
    Mask counted = -priced;
    counted += __builtin_shuffle(none, counted, Mask{3, 4, 5, 6});
    counted += __builtin_shuffle(none, counted, Mask{2, 3, 4, 5});
    const Doubles running = carried + add;
    const Mask runningCount = carriedCount + counted;
    std::memcpy(&upTo[i + 1], &running, sizeof running);
    std::memcpy(&pricedUpTo[i + 1], &runningCount, sizeof runningCount);
    carried += __builtin_shuffle(add, Mask{3, 3, 3, 3});
    carriedCount += __builtin_shuffle(counted, Mask{3, 3, 3, 3});
  }
#endif
  double minimum = kBigR, maximum = -kBigR;
  for (; i < count; ++i) {
    std::uint64_t v;
    std::memcpy(&v, bytes + load[i], sizeof v);
    const double p = store::Real48::DoubleOfBytes(v >> 16);
    f.price[i] = p;
    minimum = std::min(minimum, p > 0 ? p : kBigR);
    maximum = std::max(maximum, p);
    upTo[i + 1] = upTo[i] + (p > 0 ? p : 0.0);
    pricedUpTo[i + 1] = pricedUpTo[i] + (p > 0);
  }
#if KURVAN_VECTORS
  for (int k = 0; k < 4; ++k) {
    minimum = std::min(minimum, low[k]);
    maximum = std::max(maximum, high[k]);
  }
#endif
  f.minimum = minimum;
  f.maximum = maximum;
  if (minimum < kSafeLow || maximum > kSafeHigh) return false;
  auto exponent = [](double v) { return static_cast<int>(std::bit_cast<std::uint64_t>(v) >> 52); };
  if (maximum > 0 && exponent(maximum) - exponent(minimum) > 4) return false;

  // The changes, as CountDays computes them in the safe range, with the counts of rises
  // and of days whose percentage change exceeds the day before's.
  if (count > 0) f.relative[0] = f.percent[0] = 0;
  // The changes' sums in date order, in the same loop: while they wait for each other,
  // the divisions of the next days go on.
  i = 1;
  int rises = 0, aboveBefore = 0;
  double fallSum = 0, riseSum = 0, sumRel = 0;
#if KURVAN_VECTORS
  {
    const Doubles hundred = {100.0, 100.0, 100.0, 100.0};
    Mask risesBy = {}, aboveBy = {};
    Doubles before = {};  // lane 3: the percentage change of the day before
    for (; i + 4 <= count; i += 4) {
      Doubles p, q;
      std::memcpy(&p, &f.price[i], sizeof p);
      std::memcpy(&q, &f.price[i - 1], sizeof q);
      const Bits keep = reinterpret_cast<Bits>(static_cast<Mask>((p > zero) & (q > zero)));
      Bits rel = reinterpret_cast<Bits>((p - q) / q);
      Bits pct = reinterpret_cast<Bits>(p * hundred / q - hundred);
      rel = ((rel + 0xFFF + ((rel >> 13) & 1)) & ~std::uint64_t{0x1FFF}) & keep;
      pct = ((pct + 0xFFF + ((pct >> 13) & 1)) & ~std::uint64_t{0x1FFF}) & keep;
      std::memcpy(&f.relative[i], &rel, sizeof rel);
      std::memcpy(&f.percent[i], &pct, sizeof pct);
      const Doubles c = reinterpret_cast<Doubles>(pct);
      const Doubles previous = __builtin_shuffle(before, c, Mask{3, 4, 5, 6});
      risesBy += static_cast<Mask>(c > zero);
      aboveBy += static_cast<Mask>(c > previous);
      before = c;
      const Doubles r = reinterpret_cast<Doubles>(rel);
      const Doubles falls = c > zero ? zero : c;  // std::min(c, 0.0) and std::max(c, 0.0)
      const Doubles ups = c < zero ? zero : c;
      for (int k = 0; k < 4; ++k) {
        fallSum += falls[k];
        riseSum += ups[k];
        sumRel += r[k];
      }
    }
    for (int k = 0; k < 4; ++k) {
      rises -= static_cast<int>(risesBy[k]);
      aboveBefore -= static_cast<int>(aboveBy[k]);
    }
  }
#endif
  for (; i < count; ++i) {
    ChangeInRange(f, i);
    rises += f.percent[i] > 0;
    aboveBefore += f.percent[i] > f.percent[i - 1];
    fallSum += std::min(f.percent[i], 0.0);
    riseSum += std::max(f.percent[i], 0.0);
    sumRel += f.relative[i];
  }
  for (std::size_t m = 1; m <= 12; ++m) {
    const std::size_t a = list.monthStart[m], b = list.monthStart[m + 1];
    f.monthSum[m] = upTo[b] - upTo[a];
    f.monthCount[m] = static_cast<int>(pricedUpTo[b] - pricedUpTo[a]);
  }
  for (std::size_t w = 0; w <= 53; ++w) {
    const std::size_t a = list.weekStart[w], b = list.weekStart[w + 1];
    f.weekSum[w] = upTo[b] - upTo[a];
    f.weekCount[w] = static_cast<int>(pricedUpTo[b] - pricedUpTo[a]);
  }
  const std::int64_t n = pricedUpTo[count];
  const double sum = upTo[count];
  f.n = static_cast<int>(n);
  f.sum = sum;
  f.rises = rises;
  f.fallSum = fallSum;
  f.riseSum = riseSum;
  f.sumRel = sumRel;
  f.aboveBefore = aboveBefore;
  f.exact = true;
  return true;
}

// Share of the averages (> 0, in order) that lie above the previous such average.
template <std::size_t N>
double RisingShare(const std::array<double, N>& averages, std::size_t first, std::size_t last) {
  // Usually every month or week up to the last one with prices has an average: then the
  // rises are simply neighbours compared, without a branch (rises are as likely as falls).
  while (last >= first && averages[last] <= 0) --last;
  bool gapless = true;
  for (std::size_t i = first; i <= last; ++i) gapless &= averages[i] > 0;
  int k = 0;
  int u = 0;
  if (gapless) {
    k = static_cast<int>(last + 1 - first);
    for (std::size_t i = first + 1; i <= last; ++i) u += averages[i] > averages[i - 1];
  } else {
    double previous = 0;
    for (std::size_t i = first; i <= last; ++i) {
      const double avg = averages[i];
      if (avg <= 0) continue;
      u += (k > 0) & (avg > previous);
      previous = avg;
      ++k;
    }
  }
  if (k <= 1) return 0.0;
  return Div(static_cast<double>(u), static_cast<double>(k - 1));
}

// What the rating reads of the statistics.
struct RatingInputs {
  double minimum, maximum, mean, meanWeeklyAverages, meanLastSeven, meanPercentChange, meanRelativeChange;
  double shareOfRises;
  int risingChangeDays, analysisDays;
  double endRelativeChange;  // the relative change on the end date
  const std::array<double, 13>* monthAverage;
  const std::array<double, 54>* weekAverage;
};

// The rating of the inputs with the price p on the end date.
int Rating(const RatingInputs& s, double p, const DayMonth& end) {
  int rating = 0;
  // 1. Where the price lies between minimum and maximum.
  if (s.minimum != kBigR && s.maximum != kBigR) rating += Compare(Sub(p, s.minimum), Sub(s.maximum, p));
  // 2.-5.
  rating += Compare(p, s.mean);
  rating += Compare(p, s.meanWeeklyAverages);
  rating += Compare(s.meanLastSeven, s.meanWeeklyAverages);
  rating += Compare(s.meanPercentChange, 0.0);
  // 6. Share of rises.
  rating += ClassifyShare(s.shareOfRises);
  // 7. Share of days whose percentage change exceeds the previous day's.
  const int a = s.risingChangeDays;
  const int b = s.analysisDays;
  rating += ClassifyShare(b == 0 ? 0.0 : Div(a, b));
  // 8. Relative change on the end date.
  const double r = s.endRelativeChange;
  rating += std::fabs(r) < 10 ? RoundHalfAway(Mul(5.0, r)) : 10;
  // 9. Mean relative change.
  const double v = s.meanRelativeChange;
  rating += std::fabs(v) < 5 ? RoundHalfAway(Mul(2.0, v)) : 5;
  // 10., 11. Rising months and weeks.
  const std::array<double, 13>& months = *s.monthAverage;
  const std::array<double, 54>& weeks = *s.weekAverage;
  rating += ClassifyShare(RisingShare(months, 1, 12));
  rating += ClassifyShare(RisingShare(weeks, 1, 53));
  // 12. The end week against the week before.
  const int w = calendar::WeekNumber(static_cast<std::uint8_t>(end.day), static_cast<std::uint8_t>(end.month));
  if (w > 1) rating += Compare(weeks[static_cast<std::size_t>(w)], weeks[static_cast<std::size_t>(w - 1)]);
  // 13. The end month against the month before.
  if (end.month > 1 && end.month <= 12)
    rating += Compare(months[static_cast<std::size_t>(end.month)], months[static_cast<std::size_t>(end.month - 1)]);
  return rating;
}

// The averages of the months and weeks, their mean up to the end week, the mean of the
// prices and of the last seven: what the statistics store and the rating reads alike.
struct Averages {
  double mean = 0, meanWeeklyAverages = 0, meanLastSeven = 0, meanPercentChange = 0, meanRelativeChange = 0;
  double shareOfRises = 0;
  std::array<double, 13> monthAverage{};
  std::array<double, 54> weekAverage{};
};

#if KURVAN_VECTORS
// Four averages sum / count (0 where the count is 0), stored; for sums of prices in the
// safe range, whose averages are in range too.
inline __attribute__((always_inline)) void AverageFour(const double* sum, const int* count, double* average) {
  using Doubles = double __attribute__((vector_size(32)));
  using Ints = int __attribute__((vector_size(16)));
  using Bits = std::uint64_t __attribute__((vector_size(32)));
  using Mask = std::int64_t __attribute__((vector_size(32)));
  Doubles s;
  Ints c;
  std::memcpy(&s, sum, sizeof s);
  std::memcpy(&c, count, sizeof c);
  const Doubles n = __builtin_convertvector(c, Doubles);
  const Doubles one = {1, 1, 1, 1}, zero = {};
  Bits v = reinterpret_cast<Bits>(s / (n > zero ? n : one));
  v = ((v + 0xFFF + ((v >> 13) & 1)) & ~std::uint64_t{0x1FFF}) & reinterpret_cast<Bits>(static_cast<Mask>(n > zero));
  std::memcpy(average, &v, sizeof v);
}
#endif

#if KURVAN_VECTORS && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void Average(const DayFigures& f, const DayMonth& end, Averages& a) {
  if (f.n > 0) a.mean = Stored(f.sum / f.n);
  const int endWeek = calendar::WeekNumber(static_cast<std::uint8_t>(end.day), static_cast<std::uint8_t>(end.month));
#if KURVAN_VECTORS
  if (f.exact) {
    // The averages lie between the smallest and the largest price: their sum up to the
    // end week is exact in any order too.
    for (std::size_t m = 1; m <= 12; m += 4)
      AverageFour(&f.monthSum[m], &f.monthCount[m], &a.monthAverage[m]);
    for (std::size_t w = 1; w <= 49; w += 4)
      AverageFour(&f.weekSum[w], &f.weekCount[w], &a.weekAverage[w]);
    if (f.weekCount[53] > 0) a.weekAverage[53] = Stored(f.weekSum[53] / f.weekCount[53]);
    if (endWeek > 0) {
      const double* week = a.weekAverage.data();
      double w0 = 0, w1 = 0, w2 = 0, w3 = 0;
      int w = 1;
      for (; w + 3 <= endWeek; w += 4) {
        w0 += week[w];
        w1 += week[w + 1];
        w2 += week[w + 2];
        w3 += week[w + 3];
      }
      for (; w <= endWeek; ++w) w0 += week[w];
      a.meanWeeklyAverages = Stored((w0 + w1 + w2 + w3) / endWeek);
    }
  } else
#endif
  {
    for (std::size_t m = 1; m <= 12; ++m)
      if (f.monthCount[m] > 0) a.monthAverage[m] = Stored(f.monthSum[m] / f.monthCount[m]);
    for (std::size_t w = 1; w <= 53; ++w)
      if (f.weekCount[w] > 0) a.weekAverage[w] = Stored(f.weekSum[w] / f.weekCount[w]);
    if (endWeek > 0) {
      double weekly = 0;
      for (int w = 1; w <= endWeek; ++w) weekly += a.weekAverage[static_cast<std::size_t>(w)];
      a.meanWeeklyAverages = Stored(weekly / endWeek);
    }
  }
  if (f.n > 1) a.shareOfRises = Stored(static_cast<double>(f.rises) / (f.n - 1));
  const int m2 = static_cast<int>(f.count);
  if (m2 > 0) {
    a.meanPercentChange = Stored((f.fallSum + f.riseSum) / m2);
    a.meanRelativeChange = Stored(f.sumRel / m2);
  }
  // Pass 3: the last seven AnalysisDays up to the end date are the list's last seven.
  int priced = 0;
  double lastSum = 0;
  for (std::size_t k = 0; k < 7 && k < f.count; ++k) {
    const double p = f.price[f.count - 1 - k];
    if (p > 0) {
      ++priced;
      lastSum += p;
    }
  }
  if (priced > 0) a.meanLastSeven = Stored(lastSum / priced);
}

// The relative change on the end date: the list's last day when that is the end date.
double EndRelativeChange(const DayFigures& f, const DayList& list, const DayMonth& end) {
  if (f.count == 0) return 0.0;
  const AnalysisDayInfo& last = list.days[f.count - 1];
  return last.day == end.day && last.month == end.month ? f.relative[f.count - 1] : 0.0;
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
  const DayList& list = AnalysisDays(end);
  DayFigures f;
  Differences diff;
  CountDays<true>(rec, list, f, &diff);
  const std::size_t count = f.count;

  // The per-day tables hold 0 outside the AnalysisDays and every AnalysisDay cell is
  // written below, so they are cleared only when the list of days changed.
  if (g_tablesSerial != g_dayListSerial) {
    s.relativeChange = {};
    s.percentChange = {};
  }
  g_tablesSerial = g_dayListSerial;
  for (std::size_t i = 0; i < count; ++i) {
    const AnalysisDayInfo& d = list.days[i];
    s.relativeChange[d.day - 1u][d.month - 1u] = f.relative[i];
    s.percentChange[d.day - 1u][d.month - 1u] = f.percent[i];
  }

  Averages a;
  Average(f, end, a);
  s.minimum = f.minimum;
  s.maximum = std::fabs(f.maximum);
  s.mean = a.mean;
  // The largest rise is the largest difference of any sign; the largest fall the most
  // negative one (none: it keeps its start value).
  s.largestRise = Stored(std::fabs(diff.highest));
  s.largestFall = Stored(std::fabs(diff.lowest < 0 ? diff.lowest : kBigR));
  s.smallestRise = Stored(diff.smallestRise);
  s.smallestFall = Stored(std::fabs(diff.smallestFall));
  s.monthAverage = a.monthAverage;
  s.weekAverage = a.weekAverage;
  s.meanWeeklyAverages = a.meanWeeklyAverages;
  s.shares = {};
  if (f.n > 1) {
    s.shares[1] = Stored(static_cast<double>(f.falls) / (f.n - 1));
    s.shares[2] = Stored(static_cast<double>(f.changes - f.falls - f.rises) / (f.n - 1));
    s.shares[3] = a.shareOfRises;
  }

  // Pass 2: the variance sums (p - mean)^2 / n over the days, a day without a price
  // with p = 0 (the squares are summed and divided by n once). The expectation sums
  // share[k] * c over the days: by the sign classes, share[1] * (sum of the falls) +
  // share[3] * (sum of the rises); unchanged days add 0.
  s.variance = 0;
  if (f.n > 0) {
    const double mean = s.mean;
    double squares[4] = {};  // four sums, so that the additions do not wait for each other
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
      for (std::size_t k = 0; k < 4; ++k) {
        const double dev = f.price[i + k] - mean;
        squares[k] += dev * dev;
      }
    for (; i < count; ++i) {
      const double dev = f.price[i] - mean;
      squares[0] += dev * dev;
    }
    s.variance = Stored((squares[0] + squares[1] + squares[2] + squares[3]) / f.n);
  }
  s.expectation = Stored(s.shares[1] * f.fallSum + s.shares[3] * f.riseSum);
  s.meanPercentChange = a.meanPercentChange;
  s.meanRelativeChange = a.meanRelativeChange;
  s.meanLastSeven = a.meanLastSeven;
  s.risingChangeDays = f.aboveBefore;
  s.analysisDays = static_cast<int>(count);
  s.rating = 0;
  s.trend = kStable;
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
  const double r = (end.day >= 1 && end.day <= 31 && end.month >= 1 && end.month <= 12)
                       ? s.relativeChange[static_cast<std::size_t>(end.day - 1)][static_cast<std::size_t>(end.month - 1)]
                       : 0.0;
  const RatingInputs in{s.minimum,     s.maximum,          s.mean,          s.meanWeeklyAverages,
                        s.meanLastSeven, s.meanPercentChange, s.meanRelativeChange, s.shares[3],
                        s.risingChangeDays, s.analysisDays,  r,               &s.monthAverage,
                        &s.weekAverage};
  s.rating = Rating(in, PriceOn(rec, end.day, end.month), end);
  s.trend = ClassOfRating(s.rating);
  return s.trend;
}

StockRating RateStock(const store::StockRecord& rec) {
  const DayMonth end = AnalysisEndDate;
  const DayList& list = AnalysisDays(end);
  DayFigures f;
  if (!RatingDays(rec, list, f)) CountDays<false>(rec, list, f, nullptr);
  Averages a;
  Average(f, end, a);
  const RatingInputs in{f.minimum,       std::fabs(f.maximum), a.mean,           a.meanWeeklyAverages,
                        a.meanLastSeven, a.meanPercentChange,  a.meanRelativeChange, a.shareOfRises,
                        f.aboveBefore,   static_cast<int>(f.count), EndRelativeChange(f, list, end),
                        &a.monthAverage, &a.weekAverage};
  StockRating result;
  result.rating = Rating(in, PriceOn(rec, end.day, end.month), end);
  result.trend = ClassOfRating(result.rating);
  return result;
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
  g_tablesSerial = 0;
}

}  // namespace kurvan::analysis
