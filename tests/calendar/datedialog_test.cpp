/*
 * Runs the date dialog with scripted keys and checks both the date it hands back and what was on
 * the screen while it waited. EnterDate reads the shared year, calendar, holiday mode and exchange
 * file name, so a test sets these and queues its keys before the call. The console here keeps a
 * copy of the screen at each wait, because the window is gone once EnterDate returns.
 */
#include "calendar/screens/datedialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/services/config.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "store/exchange_state.h"
#include "support/harness.h"
#include "tui/entry.h"
#include "tui/helpcontext.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::calendar {
namespace {

using testing::ScreenAttr;
using testing::ScreenText;

// Hands out one key per wait and keeps the screen and help topic seen at each wait.
class SteppingConsole : public testing::ScriptConsole {
 public:
  bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
    // A timeout of 0 is only a poll; leaving it out keeps one saved screen per key waited for.
    if (timeoutMs == 0) return false;
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(ScreenText(r));
    screens.push_back(rows);
    helpTopics.push_back(tui::HelpContext);
    return ScriptConsole::ReadKey(key, timeoutMs);
  }
  std::vector<std::vector<std::string>> screens;
  std::vector<std::uint16_t> helpTopics;
};

using namespace platform::literals;

const std::string kPrompt = " Bitte geben Sie das Datum ein, an dem\r\n"
                            " Sie den Kurs der Aktie aktualisieren\r\n"_cp.str() +
                            " möchten."_cp.str();

class DateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tui::InitScreen();
    tui::InitWindows();
    tui::InitEntryFields();
    // Comes after the harness is built, so that the recording console is the one in use.
    platform::SetConsole(&console);
  }
  // The console member is destroyed before the harness, so the shared pointer must leave it first.
  void TearDown() override { platform::SetConsole(&h.console()); }
  void UseYear(int year, const std::string& fileName, std::uint8_t mode) {
    CurrentYear = static_cast<std::uint16_t>(year);
    BuildCalendar(year);
    HolidayMode = mode;
    store::Exchange.fileName = fileName;
  }
  testing::Harness h;
  SteppingConsole console;
};

TEST_F(DateDialogTest, TypedDatesBecomeTradingDays) {
  struct Case {
    const char* name;
    int year;
    std::uint8_t mode;
    DayMonth given;
    std::vector<platform::KeyCode> keys;  // before the typed text
    const char* typed;                     // Return follows
    DayMonth want;
  };
  // Fields that don't read as a number count as 0 and end up as the first day or month: "5" has no
  // month and becomes 5 January, and "xx.05" becomes 1 May, then 2 May because of the holiday.
  // Dates that aren't trading days move forward, except at the end of the year.
  const Case cases[] = {
      {"Return at once keeps a trading day", 2024, 0, {5, 3}, {}, "", {5, 3}},
      {"a single digit clears the default: 5 January", 2024, 0, {5, 3}, {}, "5", {5, 1}},
      {"31 February of a common year goes to March", 2023, 0, {5, 3}, {}, "31.02", {1, 3}},
      {"00.13 is 1 January, a holiday", 2024, 0, {5, 3}, {}, "00.13", {2, 1}},
      {"xx.05 is 1 May, a holiday", 2024, 0, {5, 3}, {}, "xx.05", {2, 5}},
      {"31.12 on a Sunday turns back to Friday", 2023, 0, {5, 3}, {}, "31.12", {29, 12}},
      {"25.12 in mode 2 stands", 2023, 2, {5, 3}, {}, "25.12", {25, 12}},
      {"a cursor key first corrects one digit", 2024, 0, {5, 3}, {tui::KeyRight}, "7", {7, 3}},
      {"a default on a Saturday moves on to Monday", 2024, 0, {2, 3}, {}, "", {4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Dropping the first digit turns 2024 into the extension 024.
    UseYear(c.year, "TEST." + std::to_string(c.year).substr(1), c.mode);
    for (auto k : c.keys) console.Push(k);
    console.Type(c.typed);
    console.Push(tui::KeyEnter);
    DayMonth date = c.given;
    EnterDate(date, kPrompt, "");
    EXPECT_EQ(date.day, c.want.day);
    EXPECT_EQ(date.month, c.want.month);
    // A key left over would be read by the next case.
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
}

TEST_F(DateDialogTest, EscapeUsesTheFieldAsItStands) {
  UseYear(2024, "TEST.024", 0);
  console.Type("10");
  console.Push(tui::KeyEsc);
  DayMonth date{5, 3};
  EnterDate(date, kPrompt, "");
  // The typed 10 has no effect after Esc; the given date comes back.
  EXPECT_EQ(date, (DayMonth{5, 3}));
}

TEST_F(DateDialogTest, YearComesFromTheFileExtension) {
  struct Case {
    const char* file;
    const char* year;
  };
  // Three digits cover 1900 to 2899: from 900 up they belong to 1xxx, below that to 2xxx. The
  // current year stays 2024, so the year shown can't come from there.
  const Case cases[] = {{"DAX.899", "2899"}, {"DAX.900", "1900"}, {"DAX.990", "1990"}, {"DAX.005", "2005"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    UseYear(2024, c.file, 0);
    // Makes index 0 the first wait of this case.
    console.screens.clear();
    console.Push(tui::KeyEnter);
    DayMonth date{5, 3};
    EnterDate(date, kPrompt, "");
    EXPECT_EQ(console.screens[0][15].substr(31, 19), std::string("Datum:   05.03.") + c.year);
  }
}

TEST_F(DateDialogTest, WindowPromptFieldAndRestore) {
  UseYear(2024, "DAX.024", 0);
  tui::HelpContext = 7;
  console.Push(tui::KeyEnter);
  DayMonth date{5, 3};
  EnterDate(date, kPrompt, " Analyse ");
  const auto& s = console.screens[0];
  // The dialog sets its own help topic while it waits and must put back the 7 afterwards.
  EXPECT_EQ(console.helpTopics[0], 99);
  EXPECT_EQ(tui::HelpContext, 7);
  EXPECT_EQ(static_cast<unsigned char>(s[10][16]), 0xD5);  // frame corner at row 11, column 17
  EXPECT_EQ(static_cast<unsigned char>(s[17][62]), 0xBE);  // and at row 18, column 63
  EXPECT_NE(s[10].find(" Analyse "), std::string::npos);
  EXPECT_EQ(s[11].substr(17, 45), std::string(45, ' '));  // the empty first line
  EXPECT_EQ(s[12].substr(17, 39), " Bitte geben Sie das Datum ein, an dem ");
  EXPECT_EQ(s[13].substr(17, 37), " Sie den Kurs der Aktie aktualisieren");
  EXPECT_EQ(s[14].substr(17, 10), " möchten. "_cp.str());
  EXPECT_NE(s[1].find("Datum eingeben"), std::string::npos);
  EXPECT_EQ(s[15].substr(31, 19), "Datum:   05.03.2024");
  // Gone again: the screen as before, options and help topic put back.
  EXPECT_EQ(ScreenAttr(16, 41), 0x07);
  EXPECT_EQ(tui::ActiveWindow(), nullptr);
  EXPECT_TRUE(tui::FieldOptions.cursorAtEnd);
  EXPECT_TRUE(tui::FieldOptions.insertAtStart);
}

TEST_F(DateDialogTest, FieldEditsInOverwriteModeFromItsFirstCharacter) {
  UseYear(2024, "DAX.024", 0);
  // Home leaves the text; 1 overwrites the 0: 15.03, a Friday.
  console.Push({tui::KeyHome, 0x0231, tui::KeyEnter});
  DayMonth date{5, 3};
  EnterDate(date, kPrompt, "");
  EXPECT_EQ(date, (DayMonth{15, 3}));
  const auto& s = console.screens[0];
  EXPECT_EQ(s[15].substr(40, 5), "05.03");
  // Screens are saved before each key is handed out, so the third one shows the field after Home
  // and 1, but before Return.
  EXPECT_EQ(console.screens[2][15].substr(40, 5), "15.03");
}

TEST(DateFieldNumber, ReadsLikeTheNumberConversion) {
  struct Case {
    const char* text;
    int want;
  };
  // Leading blanks and a sign are accepted, but any character after the digits makes the whole
  // text 0, not 5.
  const Case cases[] = {{"05", 5}, {" 5", 5}, {"31", 31}, {"5", 5}, {"", 0}, {"xx", 0},
                        {"5.", 0}, {"5 ", 0}, {"-3", -3}, {"+7", 7}, {" ", 0}};
  for (const Case& c : cases) EXPECT_EQ(DateFieldNumber(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kurvan::calendar
