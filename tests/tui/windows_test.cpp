// Text windows.
#include "tui/windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/video.h"
#include "support/harness.h"

namespace kurvan::tui {
namespace {

using testing::ScreenAttr;
using testing::ScreenChar;
using testing::ScreenText;
using Cells = decltype(platform::VideoState::cells);

class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() {
    InitScreen();
    InitWindows();
    // A screen with something on every cell, so that restoring can be checked.
    for (int r = 1; r <= 25; ++r) {
      std::string row;
      for (int c = 1; c <= 80; ++c) row.push_back(static_cast<char>('a' + (r + c) % 26));
      ScreenWrite(row, r, 1, static_cast<std::uint8_t>(r % 16));
    }
  }
  ~WindowsTest() override {
    while (HideWindow() != nullptr) {
    }
  }
  static Cells Screen() { return platform::Video().cells; }
  testing::Harness h;
};

// The screen state that a window saves and puts back.
struct OutputState {
  std::uint8_t attr;
  std::array<std::uint8_t, 6> border;
  std::uint8_t left, top, right, bottom;
  int column, row;
  std::uint8_t first, last;
  bool operator==(const OutputState&) const = default;
};
OutputState Capture() {
  return {CurrentAttr,         BorderChars,    TextWindowRect.left, TextWindowRect.top,
          TextWindowRect.right, TextWindowRect.bottom, CursorColAbs(),      CursorRowAbs(),
          CursorFirstLine(),   CursorLastLine()};
}

TEST_F(WindowsTest, FramedWindowShowsFrameTitleAndClearedTextArea) {
  const Cells before = Screen();
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 30, 9, true, true, false, 0x1F, 0x1B, 0x1E, " Info "));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->innerLeft, 11);
  EXPECT_EQ(w->innerTop, 6);
  EXPECT_EQ(w->innerRight, 29);
  EXPECT_EQ(w->innerBottom, 8);
  EXPECT_EQ(w->outerLeft, 10);
  EXPECT_EQ(w->outerBottom, 9);
  EXPECT_TRUE(w->framed);
  EXPECT_EQ(w->bufferSize, 2 * 21 * 5);
  EXPECT_EQ(HeapString(w->title), " Info ");
  EXPECT_FALSE(w->shown);
  EXPECT_EQ(ActiveWindow(), nullptr);
  EXPECT_EQ(Screen(), before);  // nothing is drawn by NewTextWindow

  ASSERT_TRUE(ShowWindow(w));
  EXPECT_EQ(ActiveWindow(), w);
  EXPECT_TRUE(w->shown);
  EXPECT_EQ(ScreenText(5).substr(9, 21), "\xD5\xCD\xCD\xCD\xCD\xCD\xCD Info \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8");
  EXPECT_EQ(ScreenText(6).substr(9, 21), "\xB3" + std::string(19, ' ') + "\xB3");
  EXPECT_EQ(ScreenText(9).substr(9, 21), "\xD4" + std::string(19, '\xCD') + "\xBE");
  EXPECT_EQ(ScreenAttr(5, 10), 0x1B);
  EXPECT_EQ(ScreenAttr(5, 17), 0x1E);
  EXPECT_EQ(ScreenAttr(7, 20), 0x1F);
  EXPECT_EQ(ScreenChar(7, 9), before[((7 - 1) * 80 + 8) * 2]);  // outside untouched
  EXPECT_EQ(CurrentAttr, 0x1F);
  EXPECT_EQ(TextWindowRect.left, 10);
  EXPECT_EQ(TextWindowRect.top, 5);
  EXPECT_EQ(TextWindowRect.right, 28);
  EXPECT_EQ(TextWindowRect.bottom, 7);
  EXPECT_EQ(CursorColAbs(), 11);
  EXPECT_EQ(CursorRowAbs(), 6);

  TextOut("Text");  // window-relative output lands inside
  EXPECT_EQ(ScreenText(6).substr(10, 4), "Text");

  EXPECT_EQ(HideWindow(), w);
  EXPECT_EQ(Screen(), before);
  EXPECT_FALSE(w->shown);
  EXPECT_EQ(ActiveWindow(), nullptr);
  FreeWindow(w);
  EXPECT_EQ(w, nullptr);
}

TEST_F(WindowsTest, TwoRowFramedWindowComesOutUnframed) {
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 30, 6, true, true, false, 0x1F, 0x1B, 0x1E, "Titel"));
  EXPECT_FALSE(w->framed);
  EXPECT_EQ(w->innerLeft, w->outerLeft);
  EXPECT_EQ(w->innerTop, w->outerTop);
  EXPECT_EQ(w->innerRight, w->outerRight);
  EXPECT_EQ(w->innerBottom, w->outerBottom);
  const std::array<std::uint8_t, 6> blanks = {' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(w->frameChars, blanks);
  EXPECT_EQ(w->frameAttr, w->textAttr);
  ASSERT_TRUE(ShowWindow(w));
  EXPECT_EQ(ScreenText(5).substr(9, 21), std::string(21, ' '));  // no frame, no title
  EXPECT_EQ(ScreenText(6).substr(9, 21), std::string(21, ' '));
  EXPECT_EQ(BorderChars, blanks);
  HideWindow();
  FreeWindow(w);

  ASSERT_TRUE(NewTextWindow(w, 10, 5, 11, 9, true, true, false, 0x1F, 0x1B, 0x1E, ""));  // 2 columns
  EXPECT_FALSE(w->framed);
  FreeWindow(w);
}

TEST_F(WindowsTest, UnframedWindowWithoutClearingLeavesTheCellsVisible) {
  const Cells before = Screen();
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 20, 10, 40, 12, false, false, false, 0x2E, 0x2E, 0x2E, ""));
  ASSERT_TRUE(ShowWindow(w));
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(CurrentAttr, 0x2E);
  HideWindow();
  FreeWindow(w);
}

TEST_F(WindowsTest, AttributesArePassedThroughMapAttr) {
  platform::SetVideoMode(7);
  InitScreen();
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 30, 9, true, true, false, 0x1F, 0x71, 0x4E, "x"));
  EXPECT_EQ(w->textAttr, 0x0F);
  EXPECT_EQ(w->frameAttr, 0x70);
  EXPECT_EQ(w->titleAttr, 0x70);
  FreeWindow(w);
}

TEST_F(WindowsTest, ShadowFallsRightAndBelowAndIsDroppedAtTheEdge) {
  WindowDefaults.shadow = true;
  WindowDefaults.shadowAttr = 0x08;
  TextWindow* w = nullptr;
  // Outer right is Columns - 1: no room for the two shadow columns.
  ASSERT_TRUE(NewTextWindow(w, 60, 5, 79, 9, true, true, false, 0x1F, 0x1B, 0x1E, ""));
  EXPECT_FALSE(w->shadow);
  EXPECT_EQ(w->shadowBuffer, nullptr);
  FreeWindow(w);
  // Outer bottom is the last row: no room for the row below.
  ASSERT_TRUE(NewTextWindow(w, 10, 20, 30, 25, true, true, false, 0x1F, 0x1B, 0x1E, ""));
  EXPECT_FALSE(w->shadow);
  FreeWindow(w);

  const Cells before = Screen();
  ASSERT_TRUE(NewTextWindow(w, 60, 5, 78, 24, true, true, false, 0x1F, 0x1B, 0x1E, ""));
  EXPECT_TRUE(w->shadow);
  EXPECT_EQ(w->shadowBufferSize, 2 * (19 + 2 * 20));
  EXPECT_EQ(w->shadowAttr, 0x08);
  ASSERT_TRUE(ShowWindow(w));
  // The bottom strip: row 25 from column 62 to 80; characters stay, in the shadow attribute.
  EXPECT_EQ(ScreenAttr(25, 61), before[((25 - 1) * 80 + 60) * 2 + 1]);
  for (int c = 62; c <= 80; ++c) {
    EXPECT_EQ(ScreenAttr(25, c), 0x08) << c;
    EXPECT_EQ(ScreenChar(25, c), before[((25 - 1) * 80 + c - 1) * 2]) << c;
  }
  // The two right columns from outer top + 1 to outer bottom.
  EXPECT_EQ(ScreenAttr(5, 79), before[((5 - 1) * 80 + 78) * 2 + 1]);
  for (int r = 6; r <= 24; ++r) {
    EXPECT_EQ(ScreenAttr(r, 79), 0x08) << r;
    EXPECT_EQ(ScreenAttr(r, 80), 0x08) << r;
  }
  HideWindow();
  EXPECT_EQ(Screen(), before);
  const std::size_t avail = platform::MemAvail();
  FreeWindow(w);
  EXPECT_EQ(platform::MemAvail() - avail, 2u * 19 * 20 + 2u * (19 + 2 * 20) + sizeof(TextWindow));
}

TEST_F(WindowsTest, KeepContentsReshowsWithoutAnimationOrTitle) {
  WindowDefaults.zoom = true;
  WindowDefaults.zoomSound = false;
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 40, 15, true, true, true, 0x1F, 0x1B, 0x1E, " Titel "));
  EXPECT_TRUE(w->zoom);
  const Cells before = Screen();
  int presents = h.console().Presents();
  ASSERT_TRUE(ShowWindow(w));
  EXPECT_GT(h.console().Presents(), presents);  // the opening animation ran
  TextOut("erste Zeile");
  ScreenWrite("XXXXXXX", 5, 22, 0x4F);  // over the title
  const Cells shown = Screen();
  HideWindow();
  EXPECT_EQ(Screen(), before);

  ScreenWrite("changed below", 10, 15, 0x07);  // what lies under may change meanwhile
  const Cells under = Screen();
  presents = h.console().Presents();
  ASSERT_TRUE(ShowWindow(w));
  EXPECT_EQ(h.console().Presents(), presents);  // no animation step
  EXPECT_EQ(Screen(), shown);                  // last contents, title not redrawn
  EXPECT_EQ(CursorColAbs(), 11);               // clear on show: the inner top-left cell
  EXPECT_EQ(CursorRowAbs(), 6);
  HideWindow();
  EXPECT_EQ(Screen(), under);
  FreeWindow(w);
}

TEST_F(WindowsTest, ActivationStateKeepsTheCursorOfAWindowThatDoesNotClear) {
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 40, 15, true, false, true, 0x1F, 0x1B, 0x1E, ""));
  CursorBlock();  // after creation: the window keeps the normal shape of its creation
  ASSERT_TRUE(ShowWindow(w));
  EXPECT_EQ(CursorColAbs(), 11);  // first show: the inner top-left cell
  EXPECT_EQ(CursorRowAbs(), 6);
  EXPECT_EQ(CursorFirstLine(), 6);
  EXPECT_EQ(CursorLastLine(), 7);
  MoveCursor(5, 3);
  CursorInsert();
  HideWindow();
  EXPECT_EQ(CursorFirstLine(), 0);  // the block shape from before the show
  ASSERT_TRUE(ShowWindow(w));
  EXPECT_EQ(CursorColAbs(), 15);  // no clear on show: where the cursor was when hidden
  EXPECT_EQ(CursorRowAbs(), 8);
  EXPECT_EQ(CursorFirstLine(), 5);
  EXPECT_EQ(CursorLastLine(), 7);
  HideWindow();
  FreeWindow(w);
}

TEST_F(WindowsTest, HideRestoresTheScreenStateExactly) {
  SetTextWindow(3, 4, 70, 20);
  MoveCursor(7, 5);
  CurrentAttr = 0x3C;
  SetBorderChars('!', '~', '4', '3', '2', '1');
  CursorInsert();
  const OutputState outside = Capture();
  const Cells before = Screen();

  TextWindow* first = nullptr;
  TextWindow* second = nullptr;
  ASSERT_TRUE(NewTextWindow(first, 5, 5, 50, 15, true, true, false, 0x1F, 0x1B, 0x1E, " A "));
  ASSERT_TRUE(NewTextWindow(second, 20, 8, 60, 20, true, false, false, 0x2F, 0x2B, 0x2E, " B "));
  ASSERT_TRUE(ShowWindow(first));
  EXPECT_EQ(ScreenChar(5, 5), '1');  // framed with the BorderChars of its creation
  // The caller changes everything while the window is open.
  MoveCursor(3, 3);
  const OutputState inFirst = Capture();
  const Cells firstScreen = Screen();

  ASSERT_TRUE(ShowWindow(second));
  EXPECT_EQ(ActiveWindow(), second);
  CurrentAttr = 0x44;
  BorderChars = {'x', 'x', 'x', 'x', 'x', 'x'};
  SetTextWindow(1, 1, 2, 2);
  CursorHidden();
  MoveCursorAbs(70, 24);

  EXPECT_EQ(HideWindow(), second);
  EXPECT_EQ(ActiveWindow(), first);
  EXPECT_EQ(Capture(), inFirst);
  EXPECT_EQ(Screen(), firstScreen);

  CurrentAttr = 0x55;
  SetTextWindow(5, 5, 6, 6);
  CursorBlock();
  EXPECT_EQ(HideWindow(), first);
  EXPECT_EQ(Capture(), outside);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(HideWindow(), nullptr);  // empty stack: nothing
  EXPECT_EQ(Screen(), before);
  FreeWindow(second);
  FreeWindow(first);
}

TEST_F(WindowsTest, ShowWindowRefusesNoneAndAWindowAlreadyShown) {
  EXPECT_FALSE(ShowWindow(nullptr));
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 30, 9, true, true, false, 0x1F, 0x1B, 0x1E, ""));
  ASSERT_TRUE(ShowWindow(w));
  const Cells shown = Screen();
  EXPECT_FALSE(ShowWindow(w));
  EXPECT_EQ(Screen(), shown);
  EXPECT_EQ(HideWindow(), w);
  EXPECT_EQ(HideWindow(), nullptr);  // it was on the stack once only
  FreeWindow(w);
  FreeWindow(w);  // none is accepted
}

TEST_F(WindowsTest, ShowWindowFailsWithoutMemoryForTheStackNode) {
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 30, 9, true, true, false, 0x1F, 0x1B, 0x1E, ""));
  // Use up the heap so that no stack node fits.
  std::vector<void*> blocks;
  {
    platform::SoftFailScope soft;
    while (void* p = platform::GetMem(8)) blocks.push_back(p);
    while (void* p = platform::GetMem(1)) blocks.push_back(p);
  }
  const Cells before = Screen();
  const OutputState state = Capture();
  EXPECT_FALSE(ShowWindow(w));
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Capture(), state);
  EXPECT_EQ(ActiveWindow(), nullptr);
  EXPECT_FALSE(w->shown);
  platform::FreeMem(blocks.back(), 1);
  blocks.pop_back();
  FreeWindow(w);
}

TEST_F(WindowsTest, NewTextWindowFailsCleanlyWhenMemoryRunsOut) {
  WindowDefaults.shadow = true;
  // Everything this window needs: record, under and contents buffers, title, shadow buffer.
  const std::size_t needed = sizeof(TextWindow) + 2 * (2u * 21 * 5) + 7 + 2u * (21 + 2 * 5);
  for (std::size_t limit = 1; limit < needed; ++limit) {
    platform::InitHeap(limit);  // fail-hard mode: window requests must still fail softly
    TextWindow* w = reinterpret_cast<TextWindow*>(1);
    EXPECT_FALSE(NewTextWindow(w, 10, 5, 30, 9, true, true, true, 0x1F, 0x1B, 0x1E, "Titel!")) << limit;
    EXPECT_EQ(w, nullptr) << limit;
    EXPECT_EQ(platform::MemAvail(), limit) << limit;  // nothing stays allocated
    EXPECT_FALSE(platform::HeapSoftFail());
  }
  platform::InitHeap(needed);
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 30, 9, true, true, true, 0x1F, 0x1B, 0x1E, "Titel!"));
  EXPECT_EQ(platform::MemAvail(), 0u);
  FreeWindow(w);
  EXPECT_EQ(platform::MemAvail(), needed);
}

// A scoped window gives back the screen, the output state and its memory however the
// scope ends: shown, hidden early, never made, or with another window left above it.
TEST_F(WindowsTest, ScopedWindowLeavesNothingBehind) {
  const Cells before = Screen();
  const OutputState state = Capture();
  const std::size_t avail = platform::MemAvail();
  auto unchanged = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Screen(), before);
    EXPECT_EQ(Capture(), state);
    EXPECT_EQ(ActiveWindow(), nullptr);
    EXPECT_EQ(platform::MemAvail(), avail);
  };
  {
    ScopedWindow window(10, 5, 30, 9, true, true, false, 0x1F, 0x1B, 0x1E, " Info ");
    ASSERT_TRUE(window.made());
    EXPECT_FALSE(window.shown());
    EXPECT_EQ(Screen(), before);  // made, not drawn
    EXPECT_TRUE(window.Show());
    EXPECT_TRUE(window.Show());  // on the stack once: one hide puts the screen back
    EXPECT_EQ(ActiveWindow(), window.get());
    EXPECT_NE(Screen(), before);
  }
  unchanged("shown to the end");
  {
    ScopedWindow window(10, 5, 30, 9, true, true, false, 0x1F, 0x1B, 0x1E, "");
    window.Show();
    window.Hide();
    EXPECT_EQ(Screen(), before);
    EXPECT_TRUE(window.Show());  // it may be shown again
  }
  unchanged("hidden and shown again");
  {
    ScopedWindow refused(30, 5, 10, 9, true, true, false, 0x1F, 0x1B, 0x1E, "");
    EXPECT_FALSE(refused.made());
    EXPECT_FALSE(refused.Show());
  }
  unchanged("never made");
  TextWindow* above = nullptr;
  {
    ScopedWindow window(10, 5, 30, 9, true, true, false, 0x1F, 0x1B, 0x1E, "");
    window.Show();
    ASSERT_TRUE(NewTextWindow(above, 40, 5, 60, 9, true, true, false, 0x2F, 0x2B, 0x2E, ""));
    ASSERT_TRUE(ShowWindow(above));
  }
  EXPECT_EQ(ActiveWindow(), above) << "only the scope's own window goes";
  EXPECT_EQ(HideWindow(), above);
  FreeWindow(above);
}

TEST_F(WindowsTest, NewTextWindowRefusesEmptyAndOffScreenRectangles) {
  TextWindow* w = reinterpret_cast<TextWindow*>(1);
  const std::size_t avail = platform::MemAvail();
  struct Case {
    int left, top, right, bottom;
  } const cases[] = {{30, 5, 10, 9}, {10, 9, 30, 5}, {0, 5, 10, 9}, {10, 5, 81, 9}, {10, 5, 30, 26}};
  for (const auto& c : cases) {
    EXPECT_FALSE(NewTextWindow(w, c.left, c.top, c.right, c.bottom, true, true, false, 7, 7, 7, ""));
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(platform::MemAvail(), avail);
  }
  // A one-cell window is a valid (unframed) window.
  ASSERT_TRUE(NewTextWindow(w, 5, 5, 5, 5, true, true, false, 7, 7, 7, ""));
  EXPECT_FALSE(w->framed);
  FreeWindow(w);
}

// ---------------------------------------------------------------------------------------
// Zoom

TEST_F(WindowsTest, ZoomPlanOfA78By21Window) {
  // dx = 38.45, dy = 9.95: 38 planned steps; the larger side moves one cell a step.
  const ZoomPlan plan = PlanZoom(2, 2, 79, 22);
  EXPECT_EQ(plan.steps, 38);
  EXPECT_DOUBLE_EQ(plan.dx, 1.0);
  EXPECT_NEAR(plan.dy, 9.95 / 38.45, 1e-12);

  // Opening: i from 37 down, every second step while i > 1, then 0.
  const auto opening = ZoomOpeningSteps(2, 2, 79, 22);
  std::vector<int> is;
  for (const auto& s : opening) is.push_back(s.i);
  std::vector<int> expected;
  for (int i = 37; i >= 1; i -= 2) expected.push_back(i);
  expected.push_back(0);
  EXPECT_EQ(is, expected);
  EXPECT_EQ(opening.size(), 20u);
  EXPECT_EQ(opening.front().rect, (ZoomRect{39, 11, 42, 12}));
  EXPECT_EQ(opening[18].rect, (ZoomRect{3, 2, 78, 22}));  // i = 1
  EXPECT_EQ(opening.back().rect, (ZoomRect{2, 2, 79, 22}));  // i = 0: the outer rectangle

  // Closing: i from 1 while i < 38, every second step while i < 36.
  const auto closing = ZoomClosingSteps(2, 2, 79, 22);
  is.clear();
  for (const auto& s : closing) is.push_back(s.i);
  expected.clear();
  for (int i = 1; i <= 37; i += 2) expected.push_back(i);
  EXPECT_EQ(is, expected);
  EXPECT_EQ(closing.back().rect, (ZoomRect{39, 11, 42, 12}));
}

TEST_F(WindowsTest, ZoomPlanOfSmallAndTallWindows) {
  struct Case {
    int left, top, right, bottom;
    int steps;
    std::vector<int> opening, closing;
  } const cases[] = {
      // 21 x 5: dx = 9.95, dy = 1.95: 10 steps, no skipping (steps > 10 is needed).
      {10, 5, 30, 9, 10, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // 3 x 3: dx = dy = 0.95: one step.
      {10, 5, 12, 7, 1, {0}, {}},
      // 5 x 25 (tall): dy is the larger one.
      {10, 1, 14, 25, 12, {11, 9, 7, 5, 3, 1, 0}, {1, 3, 5, 7, 9, 11}},
  };
  for (const auto& c : cases) {
    const ZoomPlan plan = PlanZoom(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(plan.steps, c.steps) << c.right - c.left + 1 << "x" << c.bottom - c.top + 1;
    std::vector<int> opening, closing;
    for (const auto& s : ZoomOpeningSteps(c.left, c.top, c.right, c.bottom)) opening.push_back(s.i);
    for (const auto& s : ZoomClosingSteps(c.left, c.top, c.right, c.bottom)) closing.push_back(s.i);
    EXPECT_EQ(opening, c.opening);
    EXPECT_EQ(closing, c.closing);
  }
  // The tall window (dx = 1.95, dy = 11.95): dy = 1; dx = 1.95 / 11.95.
  const ZoomPlan tall = PlanZoom(10, 1, 14, 25);
  EXPECT_DOUBLE_EQ(tall.dy, 1.0);
  EXPECT_NEAR(tall.dx, 1.95 / 11.95, 1e-12);
  // A 1 x 3 window: the small side below 1 becomes 1 / (steps + 1) before scaling.
  const ZoomPlan thin = PlanZoom(10, 5, 10, 7);
  EXPECT_EQ(thin.steps, 1);
  EXPECT_NEAR(thin.dx, 0.5 / 0.95, 1e-12);
}

TEST_F(WindowsTest, ZoomAnimationEndsWithTheSameScreenAsWithout) {
  // Without zoom.
  TextWindow* plain = nullptr;
  ASSERT_TRUE(NewTextWindow(plain, 2, 2, 79, 22, true, true, false, 0x1F, 0x1B, 0x1E, " Kurvan "));
  const Cells before = Screen();
  ASSERT_TRUE(ShowWindow(plain));
  const Cells shownPlain = Screen();
  HideWindow();
  FreeWindow(plain);

  WindowDefaults.zoom = true;
  WindowDefaults.zoomSound = true;
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 2, 2, 79, 22, true, true, false, 0x1F, 0x1B, 0x1E, " Kurvan "));
  EXPECT_TRUE(w->zoom);
  EXPECT_EQ(w->zoomDelay, 15);
  int presents = h.console().Presents();
  ASSERT_TRUE(ShowWindow(w));
  EXPECT_EQ(h.console().Presents() - presents, 20);  // one screen per animation step
  EXPECT_EQ(h.console().Bells(), 1);                 // the tone rings once
  EXPECT_EQ(Screen(), shownPlain);
  presents = h.console().Presents();
  HideWindow();
  EXPECT_EQ(h.console().Presents() - presents, 19);
  EXPECT_EQ(h.console().Bells(), 2);
  EXPECT_EQ(Screen(), before);
  FreeWindow(w);

  // Silent zoom.
  WindowDefaults.zoomSound = false;
  ASSERT_TRUE(NewTextWindow(w, 2, 2, 79, 22, false, true, false, 0x1F, 0x1B, 0x1E, ""));
  ASSERT_TRUE(ShowWindow(w));
  HideWindow();
  EXPECT_EQ(h.console().Bells(), 2);
  EXPECT_EQ(Screen(), before);
  FreeWindow(w);
}

TEST_F(WindowsTest, ZoomClosingShowsShrinkingFrames) {
  // Record the screen at every closing step through the console.
  struct Recorder : testing::ScriptConsole {
    std::vector<Cells> frames;
    void Present(const platform::VideoState& v) override { frames.push_back(v.cells); }
  } recorder;
  WindowDefaults.zoom = true;
  WindowDefaults.zoomSound = false;
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 2, 2, 79, 22, true, true, false, 0x1F, 0x1B, 0x1E, ""));
  ASSERT_TRUE(ShowWindow(w));
  platform::SetConsole(&recorder);
  HideWindow();
  platform::SetConsole(&h.console());
  const auto steps = ZoomClosingSteps(2, 2, 79, 22);
  ASSERT_EQ(recorder.frames.size(), steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const ZoomRect& r = steps[k].rect;
    const Cells& f = recorder.frames[k];
    auto ch = [&](int row, int col) { return f[static_cast<std::size_t>(((row - 1) * 80 + col - 1) * 2)]; };
    EXPECT_EQ(ch(r.top, r.left), 0xD5) << "step " << k;
    EXPECT_EQ(ch(r.bottom, r.right), 0xBE) << "step " << k;
    // Outside the new rectangle the covered cells are back.
    EXPECT_EQ(ch(2, 2), 'a' + (2 + 2) % 26) << "step " << k;
  }
  FreeWindow(w);
}

TEST_F(WindowsTest, TinyWindowsNeverZoom) {
  WindowDefaults.zoom = true;
  TextWindow* w = nullptr;
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 11, 6, false, true, false, 7, 7, 7, ""));  // 2 x 2
  EXPECT_FALSE(w->zoom);
  FreeWindow(w);
  ASSERT_TRUE(NewTextWindow(w, 10, 5, 12, 6, false, true, false, 7, 7, 7, ""));  // 3 x 2
  EXPECT_TRUE(w->zoom);
  FreeWindow(w);
}

TEST_F(WindowsTest, InitWindowsResetsTheDefaults) {
  WindowDefaults.shadow = true;
  WindowDefaults.zoom = true;
  WindowDefaults.zoomDelay = 3;
  WindowDefaults.zoomSound = false;
  WindowDefaults.shadowAttr = 0x70;
  InitWindows();
  EXPECT_FALSE(WindowDefaults.shadow);
  EXPECT_EQ(WindowDefaults.shadowAttr, 7);
  EXPECT_FALSE(WindowDefaults.zoom);
  EXPECT_EQ(WindowDefaults.zoomDelay, 15);
  EXPECT_TRUE(WindowDefaults.zoomSound);
  EXPECT_EQ(ActiveWindow(), nullptr);
}

}  // namespace
}  // namespace kurvan::tui
