// Calendar and trading days: the Gregorian calendar of CurrentYear with
// weekends and German holidays, the week numbering, the trading-day test of the three
// holiday modes, the search for the nearest trading day, and the start-up date.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "store/stock_record.h"

namespace kurvan::calendar {

// A date within CurrentYear, day then month.
struct DayMonth {
  std::int16_t day = 0;
  std::int16_t month = 0;
  friend bool operator==(const DayMonth&, const DayMonth&) = default;
};

// A cell of the CalendarTable: -9 the date does not exist; 1..7 an ordinary day
// (weekday, 1 Monday .. 7 Sunday); any other negative value a holiday,
// -(weekday + 10 * F + 100 * M). The weekday of an existing date is |code| mod 10.
using DayCode = std::int16_t;
inline constexpr DayCode kNoDate = -9;

// Holiday modes (HolidayMode).
inline constexpr std::uint8_t kModeNormal = 0;       // "Normal": Mon-Fri except holidays
inline constexpr std::uint8_t kModeHolidaysOff = 1;  // "Feiertage aus": Mon-Fri
inline constexpr std::uint8_t kModeWeekendsOff = 2;  // "SA/SO aus": every existing date

// Program-wide state.
extern std::uint16_t CurrentYear;
extern DayMonth CurrentDate;
extern std::uint8_t HolidayMode;
// Indexed [day - 1][month - 1]: the 12 cells of day 1, then those of day 2 ...
extern std::array<std::array<DayCode, 12>, 31> CalendarTable;

// The cell of a date; kNoDate for a day or month outside 1..31 / 1..12.
DayCode CalendarCell(int day, int month);

bool IsLeapYear(int year);
std::array<int, 12> MonthLengths(int year);
// 0 Sunday, 1 Monday .. 6 Saturday, by the program's day count D(year), evaluated in
// Real48 arithmetic.
int WeekdayOf(int day, int month, int year);
// Number of days before 1 January of year, as the program counts them.
long DaysBeforeYear(int year);

// Easter Sunday of a year by the program's rule.
DayMonth EasterSunday(int year);

// Fills CalendarTable for year.
void BuildCalendar(int year);
// The loaded exchange's state as at start-up or after a deletion
// (store::ResetExchangeState), with the holiday mode back to "Normal".
void ResetWorkingState();
// BuildCalendar(year), then every price cell of rec becomes the Real48 zero.
void ResetYear(store::StockRecord& rec, int year);
// Week of the date in CurrentYear (0..53), read from CalendarTable; 0 for a day or
// month out of range.
int WeekNumber(std::uint8_t day, std::uint8_t month);
// "Mo" .. "So" by the weekday of the date's cell; empty for a date that does not exist.
std::string WeekdayAbbreviation(const DayMonth& date);
// Whether date is a trading day under HolidayMode.
bool IsTradingDay(const DayMonth& date);
// Moves date to the nearest trading day in the direction; false when it had to turn
// at the start or the end of the year.
bool SeekTradingDay(DayMonth& date, bool forward);
// Start-up: CurrentYear from the system date, ResetYear on the record buffer,
// CurrentDate := today, HolidayMode := 0, then back to the last trading day.
void InitToday();
// Module initialisation (step 14 of the start-up order): InitToday.
void InitCalendar();

}  // namespace kurvan::calendar
