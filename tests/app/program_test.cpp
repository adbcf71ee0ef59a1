// The program as a whole, headless: every module started in order, the body run from
// the start-up screen to "Quit" / "Ja", and the notice box the commands share.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/services/config.h"
#include "app/startup.h"
#include "app/services/statusline.h"
#include "dos/instance.h"
#include "platform/cp437.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/instancelock.h"
#include "platform/machine.h"
#include "platform/xms.h"
#include "support/harness.h"
#include "support/tempdir.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::app {
namespace {

using namespace platform::literals;
using testing::CharKey;
using testing::ScreenAttr;
using testing::ScreenText;

TEST(Program, StartsEveryModuleAndEndsWithQuitJa) {
  testing::Harness h;
  platform::ResetMachine();
  platform::InitXmsArena();
  platform::InitEmsDriver();
  const auto cwd = std::filesystem::current_path();
  const testing::TempDir dir;
  std::filesystem::current_path(dir.path());
  InitModules();
  h.console().Push({CharKey('x'), CharKey('q'), CharKey('j')});
  EXPECT_EQ(ProgramBody(), 0);
  EXPECT_EQ(h.console().KeysLeft(), 0u);
  EXPECT_EQ(tui::CurrentAttr, 7);
  EXPECT_EQ(ScreenText(1), std::string(80, ' '));  // the screen is cleared at the end
  platform::RunExitChain();
  std::filesystem::current_path(cwd);
}

TEST(Program, ASecondStartEndsWithItsMessageAndExitCodeOne) {
  testing::Harness h;
  platform::ResetMachine();
  tui::InitScreen();
  dos::InitInstanceGuard();
  platform::InstanceLock first;  // the running instance, as another process holds it
  ASSERT_TRUE(first.Open(platform::InstanceLockDirectory(), kInstanceId));
  ASSERT_EQ(first.Take(), platform::LockState::kFree);
  platform::TakeLinesAtEnd();
  EXPECT_EQ(ProgramBody(), 1);
  EXPECT_EQ(h.console().Presents(), 0) << "ends before it shows anything";
  EXPECT_EQ(platform::TakeLinesAtEnd(), "\nKurvan ist bereits aktiv, kann also nicht noch einmal gestartet werden.\n");
  first.Close();
  platform::RunExitChain();
}

TEST(Notice, OpensCentredAndTheEmptyTextTakesItAway) {
  testing::Harness h;
  tui::InitScreen();
  tui::InitWindows();
  Config = kConfigDefaults;
  const std::string before = ScreenText(17);
  ShowNotice("Bitte warten");
  EXPECT_EQ(ScreenText(16).substr(9, 1), "╒"_cp.str());
  // "Bitte warten" centred in 58 columns from the window's first column (11): 23 blanks.
  EXPECT_EQ(ScreenText(17).substr(10 + 23, 12), "Bitte warten");
  EXPECT_EQ(ScreenAttr(17, 12), 0x40);
  EXPECT_EQ(ScreenAttr(16, 10), 0x0E);
  ShowNotice("");
  EXPECT_EQ(ScreenText(17), before);
}

}  // namespace
}  // namespace kurvan::app
