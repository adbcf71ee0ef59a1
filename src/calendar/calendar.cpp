/*
 * Builds a table of one year's days and answers calendar questions from it. BuildCalendar derives
 * the weekday of 1 January from a day count, numbers the dates onward, then overlays the holidays
 * by turning their cells negative while the weekday stays in the last digit. Week numbers, weekday
 * names and the trading-day test read that table and take no year, so it must first have been
 * built for the year in question. SeekTradingDay steps through it under HolidayMode.
 */
#include "calendar/calendar.h"

#include <cstdlib>

#include "platform/timer.h"
#include "store/exchange_state.h"
#include "store/real48.h"

namespace kurvan::calendar {

std::uint16_t CurrentYear = 0;
DayMonth CurrentDate{};
std::uint8_t HolidayMode = kModeNormal;
std::array<std::array<DayCode, 12>, 31> CalendarTable{};

namespace {

using store::RoundReal48;

// Does no range check, so callers must bring day into 1..31 and month into 1..12 first.
DayCode& Cell(int day, int month) {
  return CalendarTable[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(month - 1)];
}

// Trunc of a Real48 value (toward zero).
long Trunc(double v) { return static_cast<long>(v); }

// Trunc(r * 365.25 + Trunc(h * 365.2425)) in Real48 arithmetic: every operand and
// every result passes through the format.
long DayCount(long r, long h) {
  // For 1996, DaysBeforeYear passes r = 95 and h = 1900: 1900 * 365.2425 is cut from 693960.75 to
  // 693960, 95 * 365.25 adds 34698.75, and the truncated sum is 728658.
  const double year = RoundReal48(365.25);
  const double gregorianYear = RoundReal48(365.2425);
  const double centuries = RoundReal48(RoundReal48(static_cast<double>(h)) * gregorianYear);
  const double years = RoundReal48(RoundReal48(static_cast<double>(r)) * year);
  return Trunc(RoundReal48(years + static_cast<double>(Trunc(centuries))));
}

// Marks a holiday: cell := -(|cell| + add).
void Mark(const DayMonth& d, int add) {
  // The absolute value lets a second holiday land on a marked cell: when Ascension falls on 1 May,
  // the Thursday's 4 becomes -404 and then -434.
  DayCode& c = Cell(d.day, d.month);
  c = static_cast<DayCode>(-(std::abs(c) + add));
}

}  // namespace

DayCode CalendarCell(int day, int month) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return kNoDate;
  return Cell(day, month);
}

bool IsLeapYear(int year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

std::array<int, 12> MonthLengths(int year) {
  return {31, IsLeapYear(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

long DaysBeforeYear(int year) {
  const long k = (year - 1) / 100;
  const long r = (year - 1) % 100;
  return DayCount(r, 100 * k);
}

int WeekdayOf(int day, int month, int year) {
  const auto lengths = MonthLengths(year);
  // 1 January 1996 gives 1 + 728658 = 728659, whose remainder by 7 is 1, a Monday.
  long n = day + DaysBeforeYear(year);
  for (int m = 1; m < month; ++m) n += lengths[static_cast<std::size_t>(m - 1)];
  return static_cast<int>(n % 7);
}

DayMonth EasterSunday(int year) {
  const int y = year;
  const int n = y / 100 - y / 400 + 4;
  const int m = n + 11 - y / 300;
  const int a = y % 19;
  const int b = y % 4;
  const int c = y % 7;
  const int d = (19 * a + m) % 30;
  const int e = (2 * b + n + 4 * c + 6 * d) % 7;
  // d + e counts the days from 22 March. For 1981, d = 29 and e = 6 give 57, which is past March,
  // so the day becomes 29 + 6 - 9 = 26 April and the first exception moves it to the 19th. Both
  // exceptions go back exactly one week and so stay on a Sunday.
  int day = 22 + d + e;
  if (day <= 31) return DayMonth{static_cast<std::int16_t>(day), 3};
  day = d + e - 9;
  if (day == 26) day = 19;
  if (day == 25 && d == 28 && a > 10) day = 18;
  return DayMonth{static_cast<std::int16_t>(day), 4};
}

void BuildCalendar(int year) {
  // 1. Nothing exists.
  for (auto& row : CalendarTable) row.fill(kNoDate);
  // 2. Weekdays of the existing dates, 1 Monday .. 7 Sunday.
  const auto len = MonthLengths(year);
  auto length = [&](int month) { return len[static_cast<std::size_t>(month - 1)]; };
  // r holds the weekday before the one to be written: a Sunday start (0) becomes 6, so the
  // increment stores 7 before the remainder wraps it to 0.
  int r = (WeekdayOf(1, 1, year) + 6) % 7;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= length(month); ++day) {
      r += 1;
      Cell(day, month) = static_cast<DayCode>(r);
      r %= 7;
    }
  }
  // 3. Movable feasts, in the order of their codes.
  auto dm = [](int day, int month) { return DayMonth{static_cast<std::int16_t>(day), static_cast<std::int16_t>(month)}; };
  const DayMonth easter = EasterSunday(year);
  DayMonth easterMonday = dm(easter.day + 1, easter.month);
  if (easterMonday.day > length(easter.month)) easterMonday = dm(1, easter.month + 1);
  // Easter on 1 or 2 April puts Good Friday in March: 1 + 29 gives 30 March.
  const DayMonth goodFriday = easter.day > 2 ? dm(easter.day - 2, easter.month) : dm(easter.day + 29, 3);
  // One step into the next month when the day runs past the month's end.
  auto overflow = [&](int day, int month) {
    if (day > length(month)) return dm(day - length(month), month + 1);
    return dm(day, month);
  };
  // Easter plus 39 days, expressed in the month after Easter's. Easter on 23 March gives 23 + 39 -
  // 31 = 31 April, which overflow turns into 1 May.
  const DayMonth ascension = overflow(easter.day + 39 - length(easter.month), easter.month + 1);
  const DayMonth whitSunday = overflow(ascension.day + 10, ascension.month);
  DayMonth whitMonday = dm(whitSunday.day + 1, whitSunday.month);
  if (whitMonday.day > length(whitSunday.month)) whitMonday = dm(1, whitSunday.month + 1);
  const DayMonth corpusChristi = overflow(whitSunday.day + 11, whitSunday.month);
  // t counts the days up to the end of this year, so its remainder is the weekday of 31 December,
  // and 22 minus it is a Wednesday from 16 to 22 November. For 1996, t = 729024 leaves 2, hence 20
  // November.
  const long t = DayCount(year % 100, (year / 100) * 100);
  const DayMonth repentance = dm(22 - static_cast<int>(t % 7), 11);
  const DayMonth movable[8] = {easter,     easterMonday, goodFriday,    ascension,
                               whitSunday, whitMonday,   corpusChristi, repentance};
  // Must follow the weekday pass, because Mark adds to what the cell already holds.
  for (int i = 0; i < 8; ++i) Mark(movable[i], 100 * (i + 1));
  // 4. Fixed holidays, in the order of their codes.
  const DayMonth fixed[8] = {dm(1, 1), dm(6, 1), dm(1, 5), dm(17, 6), dm(15, 8), dm(1, 11), dm(25, 12), dm(26, 12)};
  for (int i = 0; i < 8; ++i) Mark(fixed[i], 10 * (i + 1));
}

void ResetYear(store::StockRecord& rec, int year) {
  BuildCalendar(year);
  rec.prices.fill(store::Real48());
}

std::string WeekdayAbbreviation(const DayMonth& date) {
  static const char* const names[7] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  // A missing date gives 9 and so the empty string, while a holiday such as -11 still gives its
  // weekday, 1.
  const int weekday = std::abs(CalendarCell(date.day, date.month)) % 10;
  return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "";
}

int WeekNumber(std::uint8_t day, std::uint8_t month) {
  if (day < 1 || day > 31 || month < 1 || month > 12) return 0;
  // Days before each month with February 29 and 28 days.
  static constexpr int kBefore[2][12] = {{0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
                                         {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334}};
  const int common = Cell(29, 2) == kNoDate ? 1 : 0;
  const int n = day + kBefore[common][month - 1];
  const int w1 = std::abs(Cell(1, 1)) % 10;
  if (w1 == 1) return (n - 1) / 7 + 1;
  // Days before the first Monday are week 0. With 1 January a Tuesday (w1 = 2), days 1 to 6 return
  // here and day 7 gives (7 + 2 - 9) / 7 + 1 = 1. Without this line the negative quotient would
  // truncate to 0 and count those days as week 1.
  if (month == 1 && day <= 8 - w1) return 0;
  return (n + w1 - 9) / 7 + 1;
}

bool IsTradingDay(const DayMonth& date) {
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12) return false;
  const int v = Cell(date.day, date.month);
  switch (HolidayMode) {
    case kModeNormal:
      return v >= 1 && v <= 5;
    case kModeHolidaysOff: {
      const int w = std::abs(v) % 10;
      return w >= 1 && w <= 5;
    }
    case kModeWeekendsOff:
      return v != kNoDate;
    default:
      return false;
  }
}

bool SeekTradingDay(DayMonth& date, bool forward) {
  bool result = true;
  int turns = 0;
  // Treats every month as 31 days long; a date such as 31 April holds kNoDate, so the loop steps
  // over it. Callers may therefore pass day 0 or 32 after a plain step.
  auto normalise = [&] {
    if (date.day > 31) {
      date.day = 1;
      date.month = static_cast<std::int16_t>(date.month + 1);
    } else if (date.day < 1) {
      date.day = 31;
      date.month = static_cast<std::int16_t>(date.month - 1);
    }
    if (date.month > 12) {
      result = false;
      date = DayMonth{31, 12};
      // Turning round leaves date on the last trading day of the year instead of outside it; the
      // start of the year is handled likewise.
      forward = false;
      ++turns;
    } else if (date.month < 1) {
      result = false;
      date = DayMonth{1, 1};
      forward = true;
      ++turns;
    }
  };
  normalise();
  // A year always has trading days; the turn count only guards against a table that
  // was never built.
  while (!IsTradingDay(date) && turns < 3) {
    date.day = static_cast<std::int16_t>(date.day + (forward ? 1 : -1));
    normalise();
  }
  return result;
}

void InitToday() {
  const platform::SystemDate today = platform::Today();
  CurrentYear = static_cast<std::uint16_t>(today.year);
  ResetYear(store::Exchange.record, CurrentYear);
  CurrentDate = DayMonth{static_cast<std::int16_t>(today.day), static_cast<std::int16_t>(today.month)};
  HolidayMode = kModeNormal;
  // Needs the table, the date and the mode set above. On 1 January, a holiday, the search turns
  // and ends on the first trading day after it.
  SeekTradingDay(CurrentDate, false);
}

void InitCalendar() { InitToday(); }

void ResetWorkingState() {
  HolidayMode = kModeNormal;
  store::ResetExchangeState();
}

}  // namespace kurvan::calendar
