// The main loop as the user meets it: leaving, the help hot key in the menu, "Hilfe"
// without a help file, and the shell coming back to the same screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app_fixture.h"
#include "app/clock.h"
#include "app/services/config.h"
#include "app/mainloop.h"
#include "app/mainmenu.h"
#include "app/services/messages.h"
#include "dos/vectorslots.h"
#include "help/help.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/vectors.h"
#include "store/exchange_state.h"
#include "support/harness.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::app {
namespace {

using testing::CharKey;

std::vector<std::string>* g_rows = nullptr;
int g_row = 3;
// Records a screen row whenever the program waits for a key.
void SpyKeyboard(platform::Regs& r) {
  if (g_rows && (r.ah() == 0 || r.ah() == 0x10)) g_rows->push_back(testing::ScreenTextUtf8(g_row));
  platform::BiosKeyboardService(r);
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitShellModules();
    platform::SetVector(0x16, &SpyKeyboard);
  }
  void TearDown() override { g_rows = nullptr; }
  testing::Harness h;
};

TEST_F(MainLoopTest, QuitJaEndsTheLoopAndGivesTheClockBack) {
  const platform::Vector tick = platform::GetVector(0x1C);
  h.console().Push({tui::KeyEsc, CharKey('q'), CharKey('j')});
  RunMainLoop();
  EXPECT_EQ(h.console().KeysLeft(), 0u);
  EXPECT_EQ(platform::GetVector(0x1C), tick);
  EXPECT_FALSE(dos::VectorSlots[kClockSlot].inUse);
}

TEST_F(MainLoopTest, HilfeWithoutHelpFileShowsMessage12) {
  std::vector<std::string> rows;
  g_rows = &rows;
  g_row = 17;
  // "Hilfe" without a help file: message 12, closed with Esc; then Quit / Ja.
  h.console().Push({CharKey('h'), tui::KeyEsc, CharKey('q'), CharKey('j')});
  RunMainLoop();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NE(rows[1].find("Die Hilfedatei wurde nicht gefunden."), std::string::npos) << rows[1];
}

TEST_F(MainLoopTest, HotKeyInTheMenuShowsTopicTwo) {
  // The real help file, compiled into the build directory next to the program.
  help::HelpSource* source = nullptr;
  if (help::OpenHelpFile("KURVAN.HLP", 1, 3, 23, source) != 0) GTEST_SKIP() << "KURVAN.HLP not built";
  help::HelpFile = help::HelpIndexSource = source;
  help::InstallHelpKey(source, tui::KeyAltH);
  std::vector<std::string> rows;
  g_rows = &rows;
  g_row = 3;
  h.console().Push({tui::KeyAltH, tui::KeyEsc, CharKey('q'), CharKey('j')});
  RunMainLoop();
  help::RemoveHelpKey();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_NE(rows[1].find(" Hauptmenü "), std::string::npos) << rows[1];
  help::CloseHelpSource(source);
}

TEST_F(MainLoopTest, ShellComesBackToTheSameScreen) {
  setenv("COMSPEC", "/bin/true", 1);
  std::vector<std::string> rows;
  g_rows = &rows;
  g_row = 1;
  h.console().Push({CharKey('q'), CharKey('s'), CharKey('q'), CharKey('j')});
  RunMainLoop();
  EXPECT_EQ(h.console().Suspends(), 1);
  ASSERT_GE(rows.size(), 3u);
  // Before and after the shell the menu bar looks the same, apart from the clock.
  EXPECT_EQ(rows[2].substr(0, 40), rows[1].substr(0, 40));
  setenv("COMSPEC", "/kein/solches/programm", 1);
  const int bells = h.console().Bells();
  h.console().Push({CharKey('q'), CharKey('s'), CharKey('q'), CharKey('j')});
  RunMainLoop();
  EXPECT_EQ(h.console().Bells(), bells + 1) << "a shell that cannot start gives the error beep";
  unsetenv("COMSPEC");
}

}  // namespace
}  // namespace kurvan::app
