#include "calendar/screens/datedialog.h"

#include <string>

#include "app/services/config.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "tui/entry.h"
#include "tui/helpcontext.h"
#include "tui/scopedvalue.h"
#include "tui/screen.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::calendar {

namespace {

constexpr std::uint16_t kDateHelpTopic = 99;
constexpr int kFieldRow = 16, kFieldColumn = 41, kFieldLength = 5;

// The year shown behind the field, from the exchange file's extension: 990 is 1990,
// 005 is 2005.
std::string YearText() {
  return tui::FormatPicture("@@@@", store::YearOfFileName(store::Exchange.fileName, calendar::CurrentYear));
}

std::string FieldText(const DayMonth& date) {
  return tui::FormatPicture("@@", date.day) + "." + tui::FormatPicture("@@", date.month);
}

// A day and month from the field, each brought into range and then moved to a trading
// day; false when no trading day was found in the year.
bool ParseField(const std::string& text, DayMonth& date) {
  auto slice = [&](std::size_t from) {
    return from < text.size() ? std::string_view(text).substr(from, 2) : std::string_view();
  };
  int day = DateFieldNumber(slice(0));
  int month = DateFieldNumber(slice(3));
  if (day < 1 || day > 31) day = 1;
  if (month < 1 || month > 12) month = 1;
  date.day = static_cast<std::int16_t>(day);
  date.month = static_cast<std::int16_t>(month);
  if (SeekTradingDay(date, true)) return true;
  return SeekTradingDay(date, false);
}

}  // namespace

int DateFieldNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

void EnterDate(DayMonth& date, std::string_view prompt, std::string_view title) {
  const tui::HelpContextScope topic(kDateHelpTopic);
  tui::ScopedWindow window(17, 11, 63, 18, true, true, false, app::Config[19], app::Config[20], app::Config[21],
                           title);
  if (!window.Show()) {
    // Without room for the dialog the default stands, moved to a trading day.
    ParseField(FieldText(date), date);
    return;
  }
  app::DrawStatusLine("Datum eingeben");

  std::string text = FieldText(date);
  tui::CurrentAttr = app::Config[12];
  tui::TextOutLn();
  tui::TextOut(prompt);
  tui::MoveCursor(15, 5);
  tui::TextOut("Datum:        ." + YearText());

  const tui::ScopedValue cursorAtStart(tui::FieldOptions.cursorAtEnd, false);
  const tui::ScopedValue overwrite(tui::FieldOptions.insertAtStart, false);
  DayMonth result = date;
  for (;;) {
    bool escaped = false;
    tui::EditLine("", kFieldRow, kFieldColumn, kFieldLength, app::Config[16], app::Config[17],
                  app::Config[18], escaped, text);
    if (ParseField(text, result)) break;
  }
  date = result;
}

}  // namespace kurvan::calendar
