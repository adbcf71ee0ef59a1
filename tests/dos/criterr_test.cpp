/*
 * Raises critical errors and checks the dialog that asks whether to try again or give up. Errors
 * come in by interrupt 24h, by a device error or by a fault injected into a file call. A scripted
 * console supplies the answers, and a spy on the keyboard interrupt copies the screen while the
 * dialog waits, since the box is gone once the call returns. An answer must therefore be queued
 * before each error is raised.
 */
#include "dos/criterr.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>

#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "support/harness.h"
#include "support/tempdir.h"
#include "tui/screen.h"

namespace kurvan::dos {
namespace {

using namespace platform::literals;
using testing::CharKey;
using testing::ScreenText;

// Keys typed before the box (seen by a look at the keyboard) and the answer (given
// only to a wait for a key), to tell type-ahead from the answer.
class AnswerConsole : public testing::ScriptConsole {
 public:
  std::deque<platform::KeyCode> typedBefore, answers;
  // A timeout of 0 is a mere look at the keyboard and sees only typedBefore; any other value is a
  // wait and takes from answers. A wait without an answer throws, so a dialog that asks once too
  // often ends the test instead of hanging it.
  bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
    auto& queue = timeoutMs == 0 ? typedBefore : answers;
    if (queue.empty()) {
      if (timeoutMs == 0) return false;
      throw testing::ScriptExhausted{};
    }
    key = queue.front();
    queue.pop_front();
    return true;
  }
};

// A global, because the interrupt vector takes a plain function that cannot carry the fixture
// along.
std::vector<std::string>* g_box = nullptr;
// Takes the screen whenever the dialog waits for its key.
void SpyKeyboard(platform::Regs& r) {
  // AH = 0 is the BIOS call that waits for a key, and by then the box is complete. Other calls
  // pass through unrecorded.
  if (g_box && r.ah() == 0)
    for (int row = 9; row <= 18; ++row) g_box->push_back(testing::ScreenTextUtf8(row).substr(0, 70));
  platform::BiosKeyboardService(r);
}

class CritErrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetConsole(&console_);
    tui::InitScreen();
    InitCriticalErrorHandler();
    platform::SetVector(0x16, &SpyKeyboard);
    g_box = &box_;
  }
  void TearDown() override {
    // Cleared before box_ is destroyed with the fixture, so the spy cannot write to a list that is
    // gone.
    g_box = nullptr;
    platform::SetConsole(nullptr);
  }
  // Raises interrupt 24h as a failing disk call on drive C: does; true when retried.
  bool Raise(std::uint8_t code, bool writing = true) {
    platform::Regs r;
    // Built as DOS passes it: bit 0 tells writing from reading, and bit 7 stays clear for a disk
    // error. Writing gives 0x3F, reading 0x3E.
    r.set_ah(static_cast<std::uint8_t>(0x38 | 0x06 | (writing ? 1 : 0)));
    // Drives count from 0 for A:, so 2 is C:, the letter the messages must show.
    r.set_al(2);
    r.di = code;
    platform::Intr(0x24, r);
    return r.al() == 1;
  }
  // Searches all the rows taken since box_ was last cleared, so tests that raise several errors
  // clear it first where an older box could match.
  bool BoxHas(const std::string& utf8) const {
    for (auto& row : box_)
      if (row.find(utf8) != std::string::npos) return true;
    return false;
  }

  // Members are built in this order and destroyed in reverse, so the harness is there before the
  // console and outlives it.
  testing::Harness h;
  AnswerConsole console_;
  std::vector<std::string> box_;
};

TEST_F(CritErrTest, WriteProtectedDriveSpaceRetriesAndAGivesUp) {
  console_.answers = {CharKey(' '), CharKey('a')};
  EXPECT_TRUE(Raise(0));
  EXPECT_TRUE(BoxHas("Sie können nicht auf Laufwerk C: schreiben,"));
  EXPECT_TRUE(BoxHas("da die Diskette schreibgeschützt ist."));
  EXPECT_TRUE(BoxHas("Entfernen Sie den Schutz zum weitermachen."));
  EXPECT_TRUE(BoxHas("Drücken Sie  'A',^C  zum Beenden"));
  EXPECT_TRUE(BoxHas("oder <SPACE> für einen neuen Versuch."));
  EXPECT_EQ(box_.front().substr(0, 17), std::string(17, ' '));  // the box starts in column 18
  EXPECT_TRUE(BoxHas("╔════"));
  EXPECT_FALSE(Raise(0));  // "a": the previous handler fails the call
  EXPECT_EQ(console_.Bells(), 2);  // one alarm a box
}

TEST_F(CritErrTest, MessageLinesByCode) {
  struct Case {
    std::uint8_t code;
    const char* line;
  };
  const Case cases[] = {
      {2, "Laufwerk C: ist nicht bereit."},
      {2, "Überprüfen Sie das Laufwerk."},
      {3, "Problem ist [Unbekanntes Komman]"},
      {10, "Fehler bei Laufwerk C:"},
      {12, "Problem ist [Algemeiner Fehler]"},
  };
  for (const Case& c : cases) {
    box_.clear();
    // Esc gives up just as 'a' does, so Raise returns false.
    console_.answers = {tui::KeyEsc};
    EXPECT_FALSE(Raise(c.code)) << int(c.code);
    EXPECT_TRUE(BoxHas(c.line)) << int(c.code) << ": " << c.line;
  }
}

// A character device names itself by its header; a block device's damaged FAT names
// nothing.
TEST_F(CritErrTest, DeviceLinesNameTheDevice) {
  platform::dos::DeviceHeader block;  // attribute bit 15 clear
  struct Case {
    std::uint8_t code;
    const platform::dos::DeviceHeader* device;
    const char* line;
  };
  // Code 2 appears with both headers: the printer's puts LPT1 into the line, while for the block
  // device blanks run up to the border.
  const Case cases[] = {
      {2, &platform::PrinterDevice(), "Drucker ist nicht bereit.  Überprüfen Sie LPT1"},
      {9, &platform::PrinterDevice(), "Der Drucker (LPT1) hat kein Papier mehr."},
      {10, &platform::PrinterDevice(), "Überprüfen Sie den Drucker. (LPT1)"},
      {2, &block, "Drucker ist nicht bereit.  Überprüfen Sie  ║"},
  };
  for (const Case& c : cases) {
    box_.clear();
    console_.answers = {CharKey('a')};
    EXPECT_FALSE(platform::dos::RaiseDeviceCriticalError(c.code, *c.device, true)) << int(c.code);
    EXPECT_TRUE(BoxHas(c.line)) << int(c.code) << ": " << c.line;
  }
}

TEST_F(CritErrTest, ScreenCursorColourAndBreakSwitchComeBackAndTypeAheadDoesNotAnswer) {
  // Written where the box will lie, so row 10 is the same afterwards only if the dialog puts back
  // what it covered.
  tui::ScreenWrite("Kurse", 10, 30, 0x1E);
  tui::MoveCursorAbs(7, 5);
  tui::CursorInsert();
  tui::CurrentAttr = 0x4E;
  tui::BreakCheck = true;
  const std::string row10 = ScreenText(10);
  std::uint16_t pos = 0, shape = 0;
  tui::SaveCursor(pos, shape);
  console_.typedBefore = {CharKey('a')};  // would give up
  console_.answers = {CharKey(' ')};
  // Only the space bar in answers leads to a retry. Had the dialog taken the 'a' typed earlier,
  // this would be false.
  EXPECT_TRUE(Raise(0));
  EXPECT_EQ(ScreenText(10), row10);
  std::uint16_t pos2 = 0, shape2 = 0;
  tui::SaveCursor(pos2, shape2);
  EXPECT_EQ(pos2, pos);
  EXPECT_EQ(shape2, shape);
  EXPECT_EQ(tui::CurrentAttr, 0x4E);
  EXPECT_TRUE(tui::BreakCheck);
}

TEST_F(CritErrTest, AFailingFileCallRetriesOrReportsTheCriticalCode) {
  const testing::TempDir dir;
  const std::string file = dir.File("KURVAN.TMP");
  platform::dos::File f;
  ASSERT_EQ(platform::dos::Create(f, file), platform::dos::kOk);
  // The fault strikes one call only. That is why the retry succeeds with a single answer, and why
  // it is injected again for the second write.
  platform::dos::InjectFileFault(platform::dos::FileOp::Write, EROFS);
  console_.answers = {CharKey(' ')};
  EXPECT_EQ(platform::dos::Write(f, "x", 1), platform::dos::kOk);  // retried, then written
  platform::dos::InjectFileFault(platform::dos::FileOp::Write, EROFS);
  console_.answers = {CharKey('q')};
  // EROFS arrives as critical code 0, write-protected, and giving up returns that code on top of
  // kCriticalBase.
  EXPECT_EQ(platform::dos::Write(f, "y", 1), platform::dos::kCriticalBase + 0);
  platform::dos::Close(f);
}

}  // namespace
}  // namespace kurvan::dos
