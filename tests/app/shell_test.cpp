// The application shell: clock arithmetic and vector slots, the configuration file,
// the status line, the main menu's hints and holiday mark, and the command dispatch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app_fixture.h"
#include "app/clock.h"
#include "app/services/config.h"
#include "app/mainmenu.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "dos/vectorslots.h"
#include "help/help.h"
#include "platform/cp437.h"
#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "store/exchange_state.h"
#include "support/harness.h"
#include "support/tempdir.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::app {
namespace {

using namespace platform::literals;
using testing::CharKey;
using testing::ScreenAttr;
using testing::ScreenText;

// The harness is a member, so it exists before SetUp starts the modules and is still there in
// TearDown, which drops a time source that a test has set.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitShellModules();
  }
  void TearDown() override { platform::SetTimeOfDaySource(nullptr); }
  testing::Harness h;
};

// Ticks are divided by 18.2 and the fraction is dropped: 18 ticks are 0.99 s and show 0, 19 are
// 1.04 s and show 1. The hours do not wrap at 24, so 1573040 ticks, 86430.8 s, read 24:00:30.
TEST(ClockArithmetic, TicksToTime) {
  struct Case {
    std::uint32_t ticks;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {824388, "12:34:56"},   // 45296.04 seconds
      {18, "00:00:00"},       // 0.99 seconds
      {19, "00:00:01"},
      {1573040, "24:00:30"},  // the last ticks before midnight run ahead at 18.2 a second
  };
  for (const Case& c : cases) EXPECT_EQ(ClockTextForTicks(c.ticks), c.text) << c.ticks;
}

int g_chained = 0;
void CountTick(platform::Regs&) { ++g_chained; }
// Does nothing when called; the tests need only an address that differs from CountTick.
void OtherHandler(platform::Regs&) {}

// Slot numbers 0 and 21 are refused, and so is a slot already in use. Two different slots may hook
// the same vector, and the later hook is the one that is active.
TEST_F(ShellTest, VectorSlots) {
  EXPECT_FALSE(dos::HookVector(0x1C, 0, &CountTick));
  EXPECT_FALSE(dos::HookVector(0x1C, 21, &CountTick));
  const platform::Vector original = platform::GetVector(0x1C);
  ASSERT_TRUE(dos::HookVector(0x1C, 11, &CountTick));
  EXPECT_FALSE(dos::HookVector(0x1C, 11, &OtherHandler)) << "slot in use";
  ASSERT_TRUE(dos::HookVector(0x1C, 15, &OtherHandler));
  EXPECT_EQ(platform::GetVector(0x1C), &OtherHandler);
  dos::UnhookVector(3);  // free slot: nothing
  // Slot 15 goes back before slot 11, so the vector ends as it was before both.
  dos::UnhookAllVectors();
  // The order of release matters: slot 15 was hooked over CountTick, so giving slot 11 back first
  // would let slot 15 put CountTick in again at the end.
  EXPECT_EQ(platform::GetVector(0x1C), original);
  EXPECT_FALSE(dos::VectorSlots[15].inUse);
}

TEST_F(ShellTest, ClockWritesAtItsPlaceAndChains) {
  g_chained = 0;
  // Hooked before StartClock, so that CountTick is the handler the clock finds in the vector and
  // has to pass each tick on to.
  ASSERT_TRUE(dos::HookVector(0x1C, 11, &CountTick));
  // The source returns seconds, scaled so that converting them at the exact tick rate gives
  // 45296.5 * 18.2 ticks. The clock divides by 18.2 again and gets 45296.5, half a second away
  // from either neighbour of 12:34:56, so rounding cannot change the text.
  platform::SetTimeOfDaySource([] { return 45296.5 * 18.2 / platform::kTicksPerSecond; });
  ClockPlace = {1, 53, 0x1B};
  StartClock();
  platform::RunDueTick();
  // ClockPlace counts from 1 and substr from 0: column 53 is offset 52, and the eight characters
  // end in column 60, whose attribute is checked next.
  EXPECT_EQ(ScreenText(1).substr(52, 8), "12:34:56");
  EXPECT_EQ(ScreenAttr(1, 60), 0x1B);
  EXPECT_EQ(g_chained, 1);
  // A second start only rings the bell.
  const int bells = h.console().Bells();
  StartClock();
  EXPECT_EQ(h.console().Bells(), bells + 1);
  StopClock();
  // Stopping puts back what was there before the start, which is CountTick and not the vector's
  // original handler.
  EXPECT_EQ(platform::GetVector(0x1C), &CountTick);
}

class ConfigTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    path_ = dir_.File("KURVAN.CFG");
  }
  void Write(std::size_t n, std::uint8_t value) {
    std::ofstream f(path_, std::ios::binary);
    // Bytes from index 31 on are one higher, so a reader that took too much or the wrong part
    // would show it. Write(40, 7) gives 31 bytes of 7 and nine of 8.
    for (std::size_t i = 0; i < n; ++i) f.put(static_cast<char>(value + (n > 31 && i >= 31 ? 1 : 0)));
  }
  testing::TempDir dir_;
  std::string path_;
};

// A missing file is reported by a nonzero result and leaves Config alone, while a file that is too
// short raises run-time error 100. The contents of Config after a short read are not checked.
TEST_F(ConfigTest, ReadsThirtyOneBytesOrFails) {
  struct Case {
    const char* name;
    int length;  // -1: no file
    int runtimeError;
  } cases[] = {
      {"missing file keeps the defaults", -1, 0},
      {"31 bytes", 31, 0},
      {"longer file: only 31 bytes read", 40, 0},
      {"30 bytes", 30, 100},
      {"empty file", 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Config and the file both carry over from the case before, so each case starts from the
    // defaults and without a file.
    Config = kConfigDefaults;
    std::remove(path_.c_str());
    if (c.length >= 0) Write(static_cast<std::size_t>(c.length), 0x07);
    try {
      const int rc = ReadConfigFile(path_);
      // Reached only when nothing was thrown, so a case that expects error 100 fails here. The
      // handler below catches the opposite, an error in a case that expects 0.
      EXPECT_EQ(c.runtimeError, 0);
      if (c.length < 0) {
        EXPECT_NE(rc, 0);
        EXPECT_EQ(Config, kConfigDefaults);
      }
    } catch (const platform::RunTimeErrorEx& e) {
      EXPECT_EQ(e.code, c.runtimeError);
    }
    if (c.length >= 31) {
      for (std::uint8_t b : Config) EXPECT_EQ(b, 0x07);
    }
  }
}

TEST_F(ConfigTest, StartUpFindsTheFileInTheCurrentDirectory) {
  Write(31, 0x07);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // InitConfig gets no path, so the test has to move to the directory that holds the file. It
  // moves back before the checks, and thus before dir_ is destroyed.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  InitConfig();
  ASSERT_EQ(chdir(old), 0);
  for (std::uint8_t b : Config) EXPECT_EQ(b, 0x07);
  EXPECT_FALSE(store::Exchange.loaded);
  // The menu colours come from the configuration just read, so all six are 7.
  EXPECT_EQ(MainMenuColours(), (tui::MenuColours{7, 7, 7, 7, 7, 7}));
}

TEST_F(ShellTest, StatusLineWithoutExchange) {
  platform::SetTodaySource([] { return platform::SystemDate{2024, 3, 5, 2}; });
  OwnerText = "Erika Muster";
  DrawStatusLine("Hauptmenü"_cp);
  // TearDown resets only the time of day, so the date source is dropped here, right after the
  // drawing that needs it.
  platform::SetTodaySource(nullptr);
  EXPECT_EQ(ScreenText(2), " Hauptmenü           Börse:keine    Jahr:???? Datum:05.03.2024 Aktie:    0:    0"_cp.str());
  EXPECT_EQ(ScreenAttr(2, 1), 0x24);
  EXPECT_EQ(ScreenAttr(2, 22), 0x2E);
  EXPECT_EQ(ScreenAttr(2, 28), 0x21);
  EXPECT_EQ(ScreenAttr(2, 64), 0x24);
  EXPECT_EQ(ScreenText(24).substr(0, 21), "Benutzer:Erika Muster");
  // The field runs from column 46 to the end of the row: an 11-character label and 24 blanks for
  // the missing name.
  EXPECT_EQ(ScreenText(24).substr(45), " Aktie ST: " + std::string(24, ' '));
  EXPECT_EQ(ScreenAttr(24, 1), 0x6E);
  EXPECT_EQ(ScreenAttr(24, 80), 0x1E);
}

TEST_F(ShellTest, StatusLineWithExchangeAndLongTitle) {
  platform::SetTodaySource([] { return platform::SystemDate{2024, 12, 31, 2}; });
  OwnerText = "x";
  // Exchange.loaded stays false here, so the name and year on the line follow from fileName alone.
  // "DAX.987" splits into the name DAX and the extension 987, shown as the year 1987.
  store::Exchange.fileName = "DAX.987";
  // Stock numbers are stored from 0 and shown from 1, so 4 and 11 appear as 5 and 12.
  store::Exchange.currentStock = 4;
  store::Exchange.lastStock = 11;
  store::Exchange.record.SetName("Siemens");
  // Kind 8 changes the label in front of the name to "Dollar:".
  store::Exchange.record.kind = 8;
  DrawStatusLine("Ein sehr langer Titel!");
  platform::SetTodaySource(nullptr);
  // The title is cut to 20 characters after the leading blank, so "Titel!" loses its last two.
  EXPECT_EQ(ScreenText(2).substr(0, 21), " Ein sehr langer Tite");
  EXPECT_EQ(ScreenText(2).substr(21, 6), "Börse:"_cp.str());
  EXPECT_EQ(ScreenText(2).substr(27, 10), "DAX      J") << "the year label overlaps the name field";
  EXPECT_EQ(ScreenText(2).substr(41, 4), "1987");
  EXPECT_EQ(ScreenText(2).substr(63), "Aktie:    5:   12");
  EXPECT_EQ(ScreenText(24).substr(45), " Dollar:Siemens" + std::string(20, ' '));
}

TEST_F(ShellTest, MenuHintsTextsAndHolidayMark) {
  MainMenu = BuildMainMenu();
  ASSERT_NE(MainMenu, nullptr);
  struct Case {
    std::vector<tui::KeyCode> keys;
    const char* hint;  // UTF-8
  } cases[] = {
      {{}, "Börse: Laden, Erzeugen, Bearbeiten oder Löschen."},
      {{tui::KeyRight}, "Aktie: Aktualisieren, Graphik, Berechnen, Ausgabe oder Feiertage."},
      {{tui::KeyDown}, "Laden einer existierenden Börse."},
      {{tui::KeyDown, tui::KeyUp}, "Löschen der Börse."},
      {{tui::KeyDown, tui::KeyDown, tui::KeyDown}, "Bearbeiten einer Börse: Aktien hinzufügen, löschen, sortieren, neues Jahr."},
      {{tui::KeyDown, tui::KeyDown, tui::KeyDown, tui::KeyEnter, tui::KeyUp}, "Ändern des Aktiennamens."},
      {{tui::KeyEnd}, "Verlassen von Kurvan (Ja, Nein oder Shell)."},
      {{tui::KeyEnd, tui::KeyDown, tui::KeyDown}, "Vorübergehendes Verlassen von KURVAN (zurück mit EXIT)."},
      {{CharKey('e'), CharKey('f'), tui::KeyEnd}, "Die Kurseingabe ist nun an allen Tagen möglich."},
      {{CharKey('e'), CharKey('u'), tui::KeyDown}, "Ausgabe aller Aktien in einem bestimmten Zeitraum."},
  };
  for (const Case& c : cases) {
    for (tui::KeyCode k : c.keys) h.console().Push(k);
    tui::MenuKey key = 0;
    try {
      // The menu keeps waiting for keys once the script is used up. The harness then throws
      // ScriptExhausted, which leaves the screen as the last key made it, ready to be checked.
      tui::RunMenu(MainMenu, key);
    } catch (const testing::ScriptExhausted&) {
    }
    // The padding is counted in CP437, where an umlaut is one byte and one screen cell; in UTF-8
    // it takes two bytes and the row would come out too short.
    EXPECT_EQ(testing::ScreenTextUtf8(23), std::string(c.hint) + std::string(80 - platform::Utf8ToCp437(c.hint).size(), ' '))
        << c.hint;
    // Each case counts its keys from the first entry, so the selection must go back there: after
    // the case with KeyRight, a single KeyDown has to reach "Laden" under "Börse" again.
    tui::CloseMenu(MainMenu, true);
  }
  // The holiday mark follows HolidayMode the next time the drop-down is drawn.
  calendar::HolidayMode = 1;
  h.console().Push({CharKey('e'), CharKey('f')});
  try {
    tui::MenuKey key = 0;
    tui::RunMenu(MainMenu, key);
  } catch (const testing::ScriptExhausted&) {
  }
  // In CP437, B3 is the vertical frame line and FB the check mark. Mode 1 marks the second of the
  // three entries and leaves the other two blank.
  EXPECT_EQ(ScreenText(8).substr(28, 19), "\xB3   Normal        \xB3");
  EXPECT_EQ(ScreenText(9).substr(28, 19), "\xB3\xFB  Feiertage aus \xB3");
  EXPECT_EQ(ScreenText(10).substr(28, 19), "\xB3   SA/SO aus     \xB3");
  EXPECT_EQ(ScreenText(1).substr(6, 5), "B\x94rse");
  EXPECT_EQ(ScreenText(1).substr(15, 10), "Bearbeiten");
  EXPECT_EQ(ScreenText(1).substr(29, 5), "Hilfe");
  EXPECT_EQ(ScreenText(1).substr(38, 4), "Quit");
  tui::CloseMenu(MainMenu, false);
  tui::FreeMenuTree(MainMenu);
  // HolidayMode is a global that outlives the test, so it goes back to 0 for the tests that
  // follow.
  calendar::HolidayMode = 0;
}

// Without an exchange, a command that needs one shows message 3 instead of running. What happens
// to the menu can depend on that too: CmdSortYes leaves it unchanged after the message but resets
// it after the sort.
TEST_F(ShellTest, DispatchMessageThreeAndMenuAfterwards) {
  struct Case {
    int code;
    tui::MenuKey key;
    bool loaded;
    bool message3;
    MenuAfter after;
  } cases[] = {
      {CmdLoad, 13, false, false, MenuAfter::Unchanged},
      {CmdCreate, 13, false, false, MenuAfter::Unchanged},
      {CmdAddStocks, 13, false, true, MenuAfter::Collapsed},
      {CmdAddStocks, 13, true, false, MenuAfter::Collapsed},
      {CmdDeleteStocks, 13, false, true, MenuAfter::Unchanged},
      {CmdDeleteStocks, 13, true, false, MenuAfter::Collapsed},
      {CmdSortNo, 13, false, false, MenuAfter::Collapsed},
      {CmdSortYes, 13, false, true, MenuAfter::Unchanged},
      {CmdSortYes, 13, true, false, MenuAfter::Reset},
      {CmdNewYear, 13, false, true, MenuAfter::Unchanged},
      {CmdDeleteNo, 13, false, false, MenuAfter::Collapsed},
      {CmdDeleteYes, 13, false, true, MenuAfter::Unchanged},
      {CmdDeleteYes, 13, true, false, MenuAfter::Reset},
      {CmdUpdateOne, 13, false, true, MenuAfter::Collapsed},
      {CmdUpdateAll, 13, false, true, MenuAfter::Collapsed},
      {CmdWeek, 13, false, true, MenuAfter::Collapsed},
      {CmdYear, 13, true, false, MenuAfter::Unchanged},
      {CmdAnalysisOne, 13, false, true, MenuAfter::Collapsed},
      {CmdAnalysisAll, 13, false, true, MenuAfter::Collapsed},
      {CmdQuitNo, 13, false, false, MenuAfter::Collapsed},
      {CmdHelp, 27, false, false, MenuAfter::Unchanged},
      {CmdListOne, 13, false, true, MenuAfter::Collapsed},
      {CmdListAll, 13, true, false, MenuAfter::Collapsed},
      {CmdWeekendsOff, 13, false, false, MenuAfter::Collapsed},
      {CmdMerge, 13, false, true, MenuAfter::Unchanged},
      {CmdRename, 13, false, true, MenuAfter::Unchanged},
      {CmdRename, 13, true, false, MenuAfter::Collapsed},
      {0, 27, false, false, MenuAfter::Unchanged},
      {0, 13, false, false, MenuAfter::Collapsed},
      {77, 13, true, false, MenuAfter::Collapsed},
  };
  int ran = 0;
  // One counter replaces the real operations. The lambda holds a reference to the local ran, so
  // the actions must be removed again before this test returns.
  for (int code : {1, 2, 3, 4, 6, 7, 9, 10, 11, 23, 24, 50, 51, 100, 200}) SetCommandAction(code, [&] { ++ran; });
  setenv("KURVAN_GRAPHICS", "none", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + (c.loaded ? " loaded" : ""));
    store::Exchange.loaded = c.loaded;
    // Showing a message changes the help context, so it is set to 2 anew for each case; a case
    // without a message must leave it there.
    help::HelpContext = 2;
    ran = 0;
    // A chart with an exchange loaded and graphics switched off: message 8.
    const bool message8 = c.code == CmdYear && c.loaded;
    // The message box needs a key to close. Without it the script would run dry, and if no box
    // came up the Esc would be left over and fail the KeysLeft check.
    if (c.message3 || message8) h.console().Push(tui::KeyEsc);
    EXPECT_EQ(DispatchCommand(c.code, c.key), c.after);
    EXPECT_EQ(help::HelpContext, c.message3 ? 22 : message8 ? 27 : 2);
    EXPECT_EQ(h.console().KeysLeft(), 0u);
    // The operation runs exactly when its precondition holds.
    const bool hasAction = c.code == CmdLoad || c.code == CmdCreate || (c.loaded && c.code != 77 && c.code != CmdYear);
    EXPECT_EQ(ran, hasAction ? 1 : 0);
  }
  unsetenv("KURVAN_GRAPHICS");
  // Left behind by the CmdWeekendsOff row, which sets the mode itself and needs neither an
  // exchange nor a registered action.
  EXPECT_EQ(calendar::HolidayMode, 2);
  for (int code : {1, 2, 3, 4, 6, 7, 9, 10, 11, 23, 24, 50, 51, 100, 200}) SetCommandAction(code, nullptr);
  store::Exchange.loaded = false;
  calendar::HolidayMode = 0;
}

}  // namespace
}  // namespace kurvan::app
