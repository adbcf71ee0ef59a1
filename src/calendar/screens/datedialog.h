// The date dialog: the one place where the user types a date of the current year. The
// year is that of the open exchange and is only shown; the date that comes back is
// always a trading day under the current holiday mode.
#pragma once
#include <string_view>

#include "calendar/calendar.h"

namespace kurvan::calendar {

// date: the default shown in the field on entry, the accepted trading day on return.
// prompt: up to three lines joined by carriage return and line feed, each starting with
// a blank. title: the window title (empty for none). There is no way to cancel.
void EnterDate(DayMonth& date, std::string_view prompt, std::string_view title);

// The day or month of a slice of the field: leading blanks skipped, 0 when the rest is
// not a number.
int DateFieldNumber(std::string_view text);

}  // namespace kurvan::calendar
