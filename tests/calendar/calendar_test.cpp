// Calendar and trading days.
#include "calendar/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/timer.h"
#include "store/exchange_state.h"

namespace kurvan::calendar {
namespace {

namespace chr = std::chrono;

// ---- independent references ---------------------------------------------------------------

chr::sys_days Civil(int y, int m, int d) {
  return chr::sys_days(chr::year_month_day(chr::year(y), chr::month(static_cast<unsigned>(m)),
                                           chr::day(static_cast<unsigned>(d))));
}

// Days from 1 January of year 1 to 1 January of y in the proleptic Gregorian calendar.
long GregorianDaysBefore(int y) {
  // The count excludes y itself: 0 for year 1 and 365 for year 2.
  return static_cast<long>((Civil(y, 1, 1) - Civil(1, 1, 1)).count());
}

// ISO weekday 1 Monday .. 7 Sunday.
int IsoWeekday(int y, int m, int d) { return static_cast<int>(chr::weekday(Civil(y, m, d)).iso_encoding()); }

// Easter by the anonymous Gregorian algorithm (Meeus / Jones / Butcher).
chr::sys_days EasterReference(int y) {
  // Traced for 2024: a = 10, b = 20, c = 24, d = 5, e = 0, then f = 1, g = 6, h = 214 % 30 = 4, i
  // = 6, k = 0, l = 40 % 7 = 5 and m = 0. The sum 4 + 5 + 114 = 123 gives month 123 / 31 = 3 and
  // day 123 % 31 + 1 = 31, so 31 March.
  const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
  const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  return Civil(y, month, day);
}

struct Date {
  int day, month;
};
Date DateOf(chr::sys_days d) {
  const chr::year_month_day ymd(d);
  return Date{static_cast<int>(static_cast<unsigned>(ymd.day())), static_cast<int>(static_cast<unsigned>(ymd.month()))};
}

// The whole table of a year, built independently.
std::array<std::array<int, 12>, 31> ReferenceTable(int y) {
  std::array<std::array<int, 12>, 31> t;
  // Cells are addressed as [day - 1][month - 1]. The -9 survives only where a month has no such
  // day, as on 30 February; real days are overwritten with their weekday 1 to 7 below.
  for (auto& row : t) row.fill(-9);
  for (int m = 1; m <= 12; ++m) {
    const int len = static_cast<int>(static_cast<unsigned>(
        chr::year_month_day_last(chr::year(y), chr::month_day_last(chr::month(static_cast<unsigned>(m)))).day()));
    for (int d = 1; d <= len; ++d) t[d - 1][m - 1] = IsoWeekday(y, m, d);
  }
  // A holiday makes the cell negative and adds its code to what is there, so two holidays on one
  // day add up in either order. 1 May 2008 is a Thursday and Ascension: 4 becomes -404, then -434.
  // Since the codes are multiples of 10, the last digit stays the weekday.
  auto mark = [&](chr::sys_days day, int add) {
    const Date dt = DateOf(day);
    int& c = t[dt.day - 1][dt.month - 1];
    c = -(std::abs(c) + add);
  };
  const chr::sys_days e = EasterReference(y);
  // The position in this list sets the code: Easter Sunday 100, Easter Monday 200, Good Friday
  // 300, Ascension 400, Whit Sunday 500, Whit Monday 600, Corpus Christi 700. Reordering the
  // entries would change the expected table.
  const chr::days offsets[] = {chr::days(0), chr::days(1), chr::days(-2), chr::days(39),
                               chr::days(49), chr::days(50), chr::days(60)};
  for (int i = 0; i < 7; ++i) mark(e + offsets[i], 100 * (i + 1));
  // Day of Repentance and Prayer: the Wednesday from 16 to 22 November.
  for (int d = 16; d <= 22; ++d)
    if (IsoWeekday(y, 11, d) == 3) mark(Civil(y, 11, d), 800);
  // Here too the position is the code, in tens: 1 January is 10, 17 June 40 and 26 December 80.
  const Date fixed[] = {{1, 1}, {6, 1}, {1, 5}, {17, 6}, {15, 8}, {1, 11}, {25, 12}, {26, 12}};
  for (int i = 0; i < 8; ++i) mark(Civil(y, fixed[i].month, fixed[i].day), 10 * (i + 1));
  return t;
}

// Week 1 begins on the first Monday of January; the days before it are week 0.
int ReferenceWeek(int y, int m, int d) {
  const chr::sys_days day = Civil(y, m, d);
  chr::sys_days firstMonday = Civil(y, 1, 1);
  while (chr::weekday(firstMonday) != chr::Monday) firstMonday += chr::days(1);
  // In 2019 the first Monday is 7 January, so 6 January is in week 0. 3 March lies 55 days after
  // that Monday, and 55 / 7 + 1 = 8. The early return is needed because integer division would
  // round a small negative distance to 0 and report week 1.
  if (day < firstMonday) return 0;
  return static_cast<int>((day - firstMonday).count() / 7) + 1;
}

// The casts are needed because braces don't allow narrowing from an int variable to a 16-bit
// field.
DayMonth DM(int day, int month) { return DayMonth{static_cast<std::int16_t>(day), static_cast<std::int16_t>(month)}; }

// ---- years -----------------------------------------------------------------------------

TEST(Calendar, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(MonthLengths(2023), (std::array<int, 12>{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}));
  EXPECT_EQ(MonthLengths(2024)[1], 29);
  for (int y = 1900; y <= 2899; ++y) EXPECT_EQ(IsLeapYear(y), chr::year(y).is_leap()) << y;
}

TEST(Calendar, WeekdayFormulaAgreesWithTheGregorianDayCountForEveryYear) {
  // 738885 is 7 * 105555, so 1 January 2024 falls on the same weekday as 1 January of year 1, a
  // Monday.
  EXPECT_EQ(DaysBeforeYear(2024), 738885);
  EXPECT_EQ(WeekdayOf(1, 1, 2024), 1);  // Monday
  for (int y = 1900; y <= 2899; ++y) {
    // ASSERT rather than EXPECT, so that a wrong formula stops at the first bad year instead of
    // reporting up to a thousand of them.
    ASSERT_EQ(DaysBeforeYear(y), GregorianDaysBefore(y)) << y;
    // WeekdayOf is expected to count Sunday as 0, while the ISO number is 7, hence the remainder
    // in the comparison. The calendar table differs from this and keeps 7 for Sunday.
    const auto len = MonthLengths(y);
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= len[static_cast<std::size_t>(m - 1)]; ++d)
        ASSERT_EQ(WeekdayOf(d, m, y), IsoWeekday(y, m, d) % 7) << d << "." << m << "." << y;
  }
}

TEST(Calendar, EasterByTheRuleForEveryYear) {
  EXPECT_EQ(EasterSunday(1954), DM(18, 4));
  EXPECT_EQ(EasterSunday(1981), DM(19, 4));
  EXPECT_EQ(EasterSunday(2024), DM(31, 3));
  EXPECT_EQ(EasterSunday(2020), DM(12, 4));
  for (int y = 1900; y <= 2899; ++y) {
    const Date e = DateOf(EasterReference(y));
    ASSERT_EQ(EasterSunday(y), DM(e.day, e.month)) << y;
  }
}

TEST(Calendar, WholeTableOfEveryYearAgreesWithAnIndependentCalendar) {
  for (int y = 1900; y <= 2899; ++y) {
    // The table is shared and rebuilt in place, so going through the years in one run also shows
    // that nothing of the year before remains, such as a 29 February or an old Easter.
    BuildCalendar(y);
    const auto want = ReferenceTable(y);
    for (int d = 1; d <= 31; ++d)
      for (int m = 1; m <= 12; ++m)
        ASSERT_EQ(CalendarTable[static_cast<std::size_t>(d - 1)][static_cast<std::size_t>(m - 1)], want[d - 1][m - 1])
            << d << "." << m << "." << y;
  }
}

TEST(Calendar, WeekNumberOfEveryDateOfEveryYear) {
  for (int y = 1900; y <= 2899; ++y) {
    // WeekNumber takes no year and answers for the calendar built last, so this call must come
    // before the queries.
    BuildCalendar(y);
    const auto len = MonthLengths(y);
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= len[static_cast<std::size_t>(m - 1)]; ++d) {
        const int w = WeekNumber(static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(m));
        ASSERT_EQ(w, ReferenceWeek(y, m, d)) << d << "." << m << "." << y;
        // 53 is reached when a leap year starts on a Monday, as in 2024: 31 December is 365 days
        // after 1 January, and 365 / 7 + 1 = 53.
        ASSERT_LE(w, 53);
      }
  }
}

// ---- the cases that matter ------------------------------------------------------------------

TEST(Calendar, Year2024) {
  BuildCalendar(2024);
  CurrentYear = 2024;
  EXPECT_EQ(CalendarCell(29, 2), 4);  // Thursday
  EXPECT_EQ(CalendarCell(30, 2), -9);
  EXPECT_EQ(CalendarCell(31, 2), -9);
  EXPECT_EQ(CalendarCell(1, 1), -11);  // Monday + New Year
  EXPECT_EQ(WeekNumber(7, 1), 1);
  EXPECT_EQ(WeekNumber(8, 1), 2);
  EXPECT_EQ(CalendarCell(20, 11), -(3 + 800));  // Day of Repentance and Prayer
  EXPECT_EQ(CalendarCell(24, 12), 2);           // 24 December is an ordinary day
  EXPECT_EQ(CalendarCell(31, 12), 2);
  EXPECT_EQ(CalendarCell(3, 10), 4);            // 3 October is no holiday here
  EXPECT_EQ(CalendarCell(17, 6), -(1 + 40));    // 17 June is
  // Day 0 and month 13 lie outside the table and are expected to read like a day that doesn't
  // exist.
  EXPECT_EQ(CalendarCell(0, 1), -9);
  EXPECT_EQ(CalendarCell(1, 13), -9);
}

TEST(Calendar, Year2019WeekNumbers) {
  BuildCalendar(2019);
  EXPECT_EQ(CalendarCell(1, 1), -(2 + 10));  // Tuesday
  EXPECT_EQ(WeekNumber(6, 1), 0);
  EXPECT_EQ(WeekNumber(7, 1), 1);
  EXPECT_EQ(CalendarCell(3, 3), 7);  // a Sunday
  EXPECT_EQ(WeekNumber(3, 3), 8);    // February counted with 28 days
  // Dates outside the table also give 0, the same number as the days before the first Monday, so a
  // result of 0 doesn't tell the two apart.
  EXPECT_EQ(WeekNumber(0, 1), 0);
  EXPECT_EQ(WeekNumber(1, 13), 0);
}

TEST(Calendar, Easter1954) {
  BuildCalendar(1954);
  EXPECT_EQ(CalendarCell(18, 4), -107);          // Easter Sunday
  EXPECT_EQ(CalendarCell(19, 4), -(1 + 200));    // Easter Monday
  EXPECT_EQ(CalendarCell(16, 4), -(5 + 300));    // Good Friday
}

TEST(Calendar, Feasts2020AndNothingOutsideTheTable) {
  BuildCalendar(2020);
  EXPECT_EQ(CalendarCell(12, 4), -(7 + 100));
  EXPECT_EQ(CalendarCell(21, 5), -(4 + 400));  // Ascension, Thursday
  EXPECT_EQ(CalendarCell(31, 5), -(7 + 500));  // Whit Sunday
  EXPECT_EQ(CalendarCell(1, 6), -(1 + 600));   // Whit Monday
  EXPECT_EQ(CalendarCell(11, 6), -(4 + 700));  // Corpus Christi
  // Seven feasts that move with Easter, the Day of Repentance and Prayer and eight fixed dates
  // make 16. The count works per cell, so it needs a year such as 2020 in which no two of them
  // meet; in 2008 Ascension and 1 May share one cell.
  int holidays = 0;
  for (const auto& row : CalendarTable)
    for (DayCode c : row)
      if (c < 0 && c != -9) ++holidays;
  EXPECT_EQ(holidays, 16);
}

TEST(Calendar, Whitsun1998And2009) {
  for (int y : {1998, 2009}) {
    BuildCalendar(y);
    // Both years have Easter on 12 April, and 49 days later is 31 May, so Whitsun spans the change
    // of month.
    EXPECT_EQ(EasterSunday(y), DM(12, 4)) << y;
    EXPECT_EQ(CalendarCell(31, 5), -(7 + 500)) << y;
    EXPECT_EQ(CalendarCell(1, 6), -(1 + 600)) << y;
  }
}

TEST(Calendar, AscensionOnFirstOfMay2008) {
  BuildCalendar(2008);
  EXPECT_EQ(CalendarCell(1, 5), -434);
  // Users of the table get the weekday back this way, whatever holidays have been added to the
  // cell.
  EXPECT_EQ(std::abs(CalendarCell(1, 5)) % 10, 4);
}

TEST(Calendar, GoodFridayInMarchWhenEasterIsEarlyApril) {
  // Easter on 1 April (2018, 2029): Good Friday on 30 March.
  BuildCalendar(2018);
  EXPECT_EQ(EasterSunday(2018), DM(1, 4));
  EXPECT_EQ(CalendarCell(30, 3), -(5 + 300));
  BuildCalendar(2029);
  EXPECT_EQ(EasterSunday(2029), DM(1, 4));
  EXPECT_EQ(CalendarCell(30, 3), -(5 + 300));
  // Easter on 31 March (2024): Easter Monday on 1 April.
  BuildCalendar(2024);
  EXPECT_EQ(CalendarCell(1, 4), -(1 + 200));
}

TEST(Calendar, DayOfRepentance) {
  BuildCalendar(2023);
  // 22 November is the latest date this Wednesday can have.
  EXPECT_EQ(CalendarCell(22, 11), -(3 + 800));
  BuildCalendar(2024);
  EXPECT_EQ(CalendarCell(20, 11), -(3 + 800));
}

TEST(Calendar, ResetYearClearsEveryPrice) {
  store::StockRecord r;
  // Every price starts non-zero, so one that is skipped shows up below. The name must survive, and
  // the last check shows that ResetYear builds the calendar of the given year as well.
  for (auto& p : r.prices) p = store::Real48(12.5);
  r.SetName("X");
  ResetYear(r, 2024);
  for (const auto& p : r.prices) EXPECT_EQ(p, store::Real48());
  EXPECT_EQ(r.Name(), "X");
  EXPECT_EQ(CalendarCell(29, 2), 4);
}

// ---- trading days --------------------------------------------------------------------------

class TradingDays : public ::testing::Test {
 protected:
  // HolidayMode is global, so it is put back to 0 both before and after each test; otherwise a
  // mode left by one test would decide the result of another.
  TradingDays() { HolidayMode = 0; }
  ~TradingDays() override { HolidayMode = 0; }
};

TEST_F(TradingDays, ThreeModes) {
  BuildCalendar(2024);
  // 1 May 2024 is a Wednesday and a holiday.
  EXPECT_EQ(CalendarCell(1, 5), -(3 + 30));
  // Mode 0 takes only cells from 1 to 5, which shuts out weekends and all holidays.
  HolidayMode = 0;
  EXPECT_FALSE(IsTradingDay(DM(1, 5)));
  EXPECT_TRUE(IsTradingDay(DM(2, 5)));
  EXPECT_FALSE(IsTradingDay(DM(4, 5)));  // Saturday
  EXPECT_FALSE(IsTradingDay(DM(5, 5)));  // Sunday
  // Mode 1 ignores the holiday codes but still looks at the weekday: 1 May holds -33 and counts as
  // 3, a Wednesday, while Easter Sunday holds -107 and counts as 7.
  HolidayMode = 1;
  EXPECT_TRUE(IsTradingDay(DM(1, 5)));
  EXPECT_FALSE(IsTradingDay(DM(4, 5)));
  EXPECT_FALSE(IsTradingDay(DM(5, 5)));
  EXPECT_FALSE(IsTradingDay(DM(31, 3)));  // Easter Sunday
  EXPECT_FALSE(IsTradingDay(DM(31, 4)));  // -9 gives 9
  // Mode 2 takes every day that exists, so only -9 and dates outside the table are refused.
  HolidayMode = 2;
  EXPECT_TRUE(IsTradingDay(DM(1, 5)));
  EXPECT_TRUE(IsTradingDay(DM(5, 5)));
  EXPECT_TRUE(IsTradingDay(DM(31, 3)));
  EXPECT_TRUE(IsTradingDay(DM(25, 12)));
  EXPECT_FALSE(IsTradingDay(DM(31, 4)));
  EXPECT_FALSE(IsTradingDay(DM(30, 2)));
  EXPECT_FALSE(IsTradingDay(DM(0, 1)));
  EXPECT_FALSE(IsTradingDay(DM(1, 13)));
}

TEST_F(TradingDays, SeekForwardOverNonExistentFebruaryDays) {
  BuildCalendar(2015);  // common year, 28 February a Saturday
  ASSERT_EQ(CalendarCell(28, 2), 6);
  ASSERT_EQ(CalendarCell(2, 3), 1);
  // The way forward crosses three cells of -9 for 29 to 31 February and the Sunday 1 March before
  // it reaches Monday.
  DayMonth d = DM(28, 2);
  EXPECT_TRUE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(2, 3));
  // Mode 2 lands on the Sunday 1 March, never on 29..31 February.
  HolidayMode = 2;
  d = DM(29, 2);
  EXPECT_TRUE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(1, 3));
  d = DM(31, 2);
  EXPECT_TRUE(SeekTradingDay(d, false));
  EXPECT_EQ(d, DM(28, 2));
}

TEST_F(TradingDays, SeekOverChristmas2021AndThroughTheYearEnd2022) {
  BuildCalendar(2021);
  DayMonth d = DM(25, 12);
  // Christmas Day is a Saturday and Boxing Day a Sunday here, so Monday 27 December is the first
  // day that fits.
  EXPECT_TRUE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(27, 12));
  BuildCalendar(2022);
  d = DM(31, 12);  // Saturday
  // No later day is left in the year, and DayMonth has no field for another one, so the search
  // turns back to Friday. The result false tells the caller that the date lies against the
  // direction asked for.
  EXPECT_FALSE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(30, 12));
}

TEST_F(TradingDays, TradingDayComesBackUnchanged) {
  BuildCalendar(2024);
  DayMonth d = DM(15, 3);
  EXPECT_TRUE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(15, 3));
  EXPECT_TRUE(SeekTradingDay(d, false));
  EXPECT_EQ(d, DM(15, 3));
}

TEST_F(TradingDays, Normalisation) {
  BuildCalendar(2024);
  DayMonth d = DM(32, 1);  // day 1 of February, a Thursday
  // A day past 31 moves into the next month and day 0 into the month before, and both still return
  // true. A month outside 1 to 12 is instead pulled to the near end of the year and returns false.
  EXPECT_TRUE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(1, 2));
  d = DM(0, 3);  // day 31 of February: backward over -9 to 29 February (Thursday)
  EXPECT_TRUE(SeekTradingDay(d, false));
  EXPECT_EQ(d, DM(29, 2));
  d = DM(5, 13);  // past the end: 31 December 2024 (Tuesday), false
  EXPECT_FALSE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(31, 12));
  d = DM(5, 0);  // before the start: first trading day, 2 January (1 January is a holiday)
  EXPECT_FALSE(SeekTradingDay(d, false));
  EXPECT_EQ(d, DM(2, 1));
  d = DM(1, 1);  // backward from New Year turns forward
  EXPECT_FALSE(SeekTradingDay(d, false));
  EXPECT_EQ(d, DM(2, 1));
  d = DM(31, 12);  // forward from the last trading day stays
  EXPECT_TRUE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(31, 12));
  d = DM(26, 12);  // forward from Boxing Day 2024 (Thursday)
  EXPECT_TRUE(SeekTradingDay(d, true));
  EXPECT_EQ(d, DM(27, 12));
}

TEST_F(TradingDays, EveryStartLandsOnATradingDayOfTheYear) {
  for (int y : {1900, 1999, 2000, 2022, 2024, 2899}) {
    BuildCalendar(y);
    for (std::uint8_t mode = 0; mode <= 2; ++mode) {
      HolidayMode = mode;
      // Days and months run one step past the table on both sides. With two directions, three
      // modes and six years, including both ends of the range, that makes 16632 starts.
      for (int m = 0; m <= 13; ++m)
        for (int day = 0; day <= 32; ++day)
          for (bool forward : {false, true}) {
            DayMonth d = DM(day, m);
            // The result is ignored because false only reports a turn or a corrected date; the
            // date itself must be a trading day either way.
            SeekTradingDay(d, forward);
            ASSERT_TRUE(IsTradingDay(d)) << y << " " << int(mode) << " " << day << "." << m;
          }
    }
  }
}

// ---- start-up ------------------------------------------------------------------------------

class InitTodayTest : public ::testing::Test {
 protected:
  // Takes the made-up date away again, since the source is shared and would outlive the test.
  ~InitTodayTest() override { platform::SetTodaySource(nullptr); }
  void At(int y, int m, int d) {
    // The values are captured by copy because the function is called after At has returned.
    platform::SetTodaySource([=] { return platform::SystemDate{y, m, d, 0}; });
  }
};

TEST_F(InitTodayTest, WeekendStartShowsTheLastTradingDay) {
  At(2024, 3, 3);  // Sunday
  // The mode and the price below are set to values that InitToday must clear, so the later checks
  // can't pass by chance.
  HolidayMode = 2;
  store::Exchange.record.Price(5, 5) = store::Real48(3.0);
  InitToday();
  EXPECT_EQ(CurrentYear, 2024);
  // The search at start-up runs backward: past Sunday 3 March and Saturday 2 March to Friday.
  EXPECT_EQ(CurrentDate, DM(1, 3));
  EXPECT_EQ(HolidayMode, 0);
  EXPECT_EQ(CalendarCell(29, 2), 4);
  for (const auto& p : store::Exchange.record.prices) EXPECT_TRUE(p.IsZero());
}

TEST_F(InitTodayTest, NewYearTurnsForward) {
  At(2023, 1, 1);  // Sunday and holiday
  InitCalendar();
  EXPECT_EQ(CurrentYear, 2023);
  // 1 January has no earlier day in its year, so the backward search turns round and ends on
  // Monday 2 January.
  EXPECT_EQ(CurrentDate, DM(2, 1));
}

TEST_F(InitTodayTest, TradingDayStays) {
  At(2024, 11, 19);
  InitToday();
  EXPECT_EQ(CurrentDate, DM(19, 11));
  // A holiday in mid-week goes back one day too, so the Wednesday gives the same Tuesday as above.
  At(2024, 11, 20);  // Day of Repentance and Prayer
  InitToday();
  EXPECT_EQ(CurrentDate, DM(19, 11));
}

}  // namespace
}  // namespace kurvan::calendar
