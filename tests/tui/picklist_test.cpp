/*
 * Drives the pick list with scripted keys and checks where the highlight, the scroll position and
 * the returned key end up. Most tests make a framed window, queue keys that finish with one from
 * the exit set, call RunPickList and then read the screen cells back. The keys must be queued
 * before the call, because the list reads them until an exit key comes. The PickFromList tests
 * need another way in, as its window is gone when it returns, so a console that keeps a copy of
 * the screen at each wait shows what was displayed.
 */
#include "tui/picklist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "support/harness.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::tui {
namespace {

using testing::ScreenAttr;
using testing::ScreenText;

// Hands out one key per wait, so the screen seen at each wait can be kept.
class SteppingConsole : public testing::ScriptConsole {
 public:
  bool ReadKey(KeyCode& key, int timeoutMs) override {
    // A zero timeout is a mere poll, so it neither takes a key nor stores a screen; only real
    // waits leave a snapshot.
    if (timeoutMs == 0) return false;
    // The copy is taken before the key is handed out, so the last snapshot is the screen as it
    // stood when the exit key was still to come.
    screens.push_back(Screen());
    return ScriptConsole::ReadKey(key, timeoutMs);
  }
  static std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(ScreenText(r));
    return rows;
  }
  std::vector<std::vector<std::string>> screens;
};

// Two digits make each label up to entry 99 exactly 10 characters long, which is why the tests can
// compare substr(10, 10) with it. With its end mark it fits the 16 bytes.
std::string EntryText(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Eintrag %02d", i);
  return buf;
}

void Entries(std::string& text, int i) { text = EntryText(i); }

// The two attributes must differ, since HighlightRow finds the current entry by colour alone.
constexpr std::uint8_t kText = 0x07, kHighlight = 0x4E;
const MenuKeySet kReturnEsc = MakeMenuKeySet({13, 27});

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScreen();
    InitWindows();
    InitPickList();
  }
  // A framed window of 19 x 9 inner cells at columns 11-29, rows 6-14.
  TextWindow* MakeWindow() {
    TextWindow* w = nullptr;
    EXPECT_TRUE(NewTextWindow(w, 10, 5, 30, 15, true, true, false, kText, kText, kText, ""));
    return w;
  }
  // Screen row of the highlighted entry inside the window, 0 when none.
  static int HighlightRow() {
    // Looking at column 11, the first inner column, is enough to find the bar. Screen row 6 gives
    // 1 and row 14 gives 9, the same counting as the row argument of RunPickList.
    for (int r = 6; r <= 14; ++r)
      if (ScreenAttr(r, 11) == kHighlight) return r - 5;
    return 0;
  }
  testing::Harness h;
};

TEST_F(PickListTest, KeysMoveAndScrollAsTheTableSays) {
  // In one column the top entry follows from the other two: current - row + 1. Page Up from entry
  // 30 in row 9 goes back nine to 21, keeps row 9 and so shows 13 on top. Page Down from 25 would
  // reach 34, stops on 30, and the last nine entries begin at 22.
  struct Case {
    const char* name;
    int count, current, row;
    std::vector<KeyCode> keys;
    int wantCurrent, wantTopEntry, wantRow;
  };
  const Case cases[] = {
      {"End shows the last nine", 30, 1, 1, {KeyEnd}, 30, 22, 9},
      {"Up on the first entry does not wrap in a long list", 30, 1, 1, {KeyUp}, 1, 1, 1},
      {"Down on the last entry does not wrap", 30, 1, 1, {KeyEnd, KeyDown}, 30, 22, 9},
      {"Page Down from the first entry", 30, 1, 1, {KeyPgDn}, 10, 10, 1},
      {"Page Down near the end stops on the last entry", 30, 25, 5, {KeyPgDn}, 30, 22, 9},
      {"Page Up keeps the row", 30, 30, 9, {KeyPgUp}, 21, 13, 9},
      {"Home from the end", 30, 30, 9, {KeyHome}, 1, 1, 1},
      {"resume on entry 12 in row 3", 30, 12, 3, {}, 12, 10, 3},
      {"Down scrolls at the bottom row", 30, 9, 9, {KeyDown}, 10, 2, 9},
      {"Up scrolls at the top row", 30, 10, 1, {KeyUp}, 9, 9, 1},
      {"one column: Left and Right step like Up and Down", 30, 5, 5, {KeyLeft, KeyLeft, KeyRight}, 4, 1, 4},
      {"a short list wraps downwards", 5, 1, 1, {KeyEnd, KeyDown}, 1, 1, 1},
      {"a short list wraps upwards", 5, 1, 1, {KeyUp}, 5, 1, 5},
      {"a short list wraps on Page Down at its end", 5, 5, 5, {KeyPgDn}, 1, 1, 1},
      {"keys outside the table are ignored", 30, 3, 3, {KeyF1, testing::CharKey('x'), KeyTab}, 3, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitWindows();
    TextWindow* w = MakeWindow();
    for (KeyCode k : c.keys) h.console().Push(k);
    // Return is in kReturnEsc, so it ends the run after the keys of the case; without it the list
    // would want more keys than the script holds.
    h.console().Push(KeyEnter);
    int current = c.current, row = c.row;
    MenuKey key = 0;
    // The window has not been shown by the test, so the list has to display it. The final false
    // leaves the highlight on, and the checks below read both window and highlight after the
    // return.
    RunPickList(w, Entries, current, row, c.count, kHighlight, kReturnEsc, key, false);
    EXPECT_EQ(key, 13);
    EXPECT_EQ(current, c.wantCurrent);
    EXPECT_EQ(row, c.wantRow);
    EXPECT_EQ(ScreenText(6).substr(10, 10), EntryText(c.wantTopEntry));
    EXPECT_EQ(HighlightRow(), c.wantRow);
    EXPECT_EQ(ScreenText(5 + c.wantRow).substr(10, 10), EntryText(c.wantCurrent));
    HideWindow();
    FreeWindow(w);
  }
}

TEST_F(PickListTest, SeveralColumnsMoveSideways) {
  // Ten entries in three columns of 6 cells: rows per column 4, all rows visible.
  struct Case {
    // Entries run down the columns: 1-4, 5-8, then 9 and 10. Left from 4 aims at row 3 of the last
    // column, which would be entry 11, so it lands on 7 instead. Left from 1 aims at 12 and lands
    // on 8 in the same way.
    const char* name;
    int current;
    std::vector<KeyCode> keys;
    int wantCurrent;
  };
  const Case cases[] = {
      {"Right goes to the next column", 1, {KeyRight}, 5},
      {"Right from the last column goes to the next row", 9, {KeyRight}, 2},
      {"Right on the last row of the last column wraps", 8, {KeyRight}, 1},
      {"Left goes to the previous column", 6, {KeyLeft}, 2},
      {"Left from the first column goes to the row above in the last column", 2, {KeyLeft}, 9},
      {"Left never lands beyond the count", 4, {KeyLeft}, 7},
      {"Left on the first entry wraps to the last existing entry", 1, {KeyLeft}, 8},
      {"Down at the foot of a column goes on to the next column", 4, {KeyDown}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitWindows();
    // The setting is global and is not put back here, so the tests that expect one column need it
    // reset before they run. Three columns in 19 cells give 19 / 3 = 6 cells for each.
    PickListSettings.columns = 3;
    TextWindow* w = MakeWindow();
    for (KeyCode k : c.keys) h.console().Push(k);
    h.console().Push(KeyEnter);
    int current = c.current, row = 1;
    MenuKey key = 0;
    RunPickList(w, Entries, current, row, 10, kHighlight, kReturnEsc, key, false);
    EXPECT_EQ(current, c.wantCurrent);
    EXPECT_GE(current, 1);
    EXPECT_LE(current, 10);
    // Row 6 then shows entries 1, 5 and 9 side by side, and the first six characters of all three
    // labels are the same.
    if (c.wantCurrent == 5) {  // columns of 6 cells side by side, entries cut to them
      EXPECT_EQ(ScreenText(6).substr(10, 18), "EintraEintraEintra");
    }
    HideWindow();
    FreeWindow(w);
  }
}

TEST_F(PickListTest, EntriesAreCutOrPaddedToTheColumn) {
  TextWindow* w = MakeWindow();
  // Entry 1 is longer than the 19 inner cells and the others are shorter, so one run covers both
  // cutting and padding.
  auto source = [](std::string& text, int i) {
    text = i == 1 ? std::string(40, 'L') : "kurz";
  };
  h.console().Push({KeyDown, KeyEnter});
  int current = 1, row = 1;
  MenuKey key = 0;
  RunPickList(w, source, current, row, 3, kHighlight, kReturnEsc, key, false);
  // Twenty cells are compared, one more than the window holds, so that text running over the right
  // edge would show up in the frame column.
  EXPECT_EQ(ScreenText(6).substr(10, 20), std::string(19, 'L') + "\xB3");  // frame stays
  EXPECT_EQ(ScreenText(7).substr(10, 19), "kurz" + std::string(15, ' '));
  for (int c = 11; c <= 29; ++c) EXPECT_EQ(ScreenAttr(7, c), kHighlight) << "column " << c;
  EXPECT_EQ(ScreenAttr(6, 11), kText);  // the previous entry lost its highlight
}

TEST_F(PickListTest, EndKeyAndUnhighlightAndRestoredState) {
  TextWindow* w = MakeWindow();
  ASSERT_TRUE(ShowWindow(w));
  h.console().Push({KeyDown, KeyEsc});
  CursorNormal();
  // Position, shape and BreakCheck are set after ShowWindow, so the values compared at the end are
  // those in force just before the list runs.
  MoveCursorAbs(3, 3);
  BreakCheck = true;
  const auto shapeBefore = CursorFirstLine();
  int current = 1, row = 1;
  MenuKey key = 0;
  // The final true asks for the highlight to be taken off on return. The entry reached is still
  // reported: Down moved from 1 to 2 before Esc.
  RunPickList(w, Entries, current, row, 30, kHighlight, kReturnEsc, key, true);
  EXPECT_EQ(key, 27);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(HighlightRow(), 0);  // unhighlighted at the end
  EXPECT_TRUE(BreakCheck);
  EXPECT_EQ(CursorFirstLine(), shapeBefore);
  EXPECT_EQ(CursorColAbs(), 3);
  EXPECT_EQ(CursorRowAbs(), 3);
}

TEST_F(PickListTest, ExitKeyIsGivenInMenuKeyForm) {
  TextWindow* w = MakeWindow();
  // Shift+Tab is not in the exit set and must be passed over without moving. Both cases of the
  // letter are in the set, so the result also shows that the key comes back as typed.
  h.console().Push({KeyShiftTab, testing::CharKey('D')});
  int current = 4, row = 4;
  MenuKey key = 0;
  RunPickList(w, Entries, current, row, 30, kHighlight, MakeMenuKeySet({'D', 'd', 27}), key,
              false);
  EXPECT_EQ(key, 'D');
  EXPECT_EQ(current, 4);
  // Keys without a character become their scan code with bit 7 set: Up is 0x48, which gives 0xC8.
  // Return has a character and keeps it, 13.
  EXPECT_EQ(MenuKeyOf(KeyShiftTab), 0x8F);
  EXPECT_EQ(MenuKeyOf(KeyUp), 0xC8);
  EXPECT_EQ(MenuKeyOf(KeyEnter), 13);
}

TEST_F(PickListTest, AnEmptyListOnlyWaitsForAnExitKey) {
  TextWindow* w = MakeWindow();
  ASSERT_TRUE(ShowWindow(w));
  const std::string before = ScreenText(6);
  // Only Tab, character 9, is in the exit set. The queue must be empty afterwards, which shows
  // that the three keys before it were read and dropped.
  h.console().Push({KeyDown, KeyEnd, testing::CharKey('x'), KeyTab});
  int current = 1, row = 1;
  MenuKey key = 0;
  RunPickList(w, Entries, current, row, 0, kHighlight, MakeMenuKeySet({9, 13, 27}), key, true);
  EXPECT_EQ(key, 9);
  EXPECT_EQ(ScreenText(6), before);
  EXPECT_EQ(HighlightRow(), 0);
  EXPECT_EQ(h.console().KeysLeft(), 0u);
}

TEST_F(PickListTest, PickFromListRefusesEmptyListsWithoutShowingAnything) {
  const std::string before = ScreenText(5);
  int current = 3;
  // The 99 is a marker: a refused call must leave both key and current as they were.
  MenuKey key = 99;
  EXPECT_FALSE(PickFromList(Entries, 0, 10, 5, 30, 15, true, kText, kText, kText, kHighlight,
                            " Liste ", kReturnEsc, current, key));
  // A source without a function is refused just like a count of zero, although five entries are
  // announced.
  EXPECT_FALSE(PickFromList(PickItemSource{}, 5, 10, 5, 30, 15, true, kText, kText, kText,
                            kHighlight, " Liste ", kReturnEsc, current, key));
  EXPECT_EQ(ScreenText(5), before);
  EXPECT_EQ(ActiveWindow(), nullptr);
  EXPECT_EQ(current, 3);
  EXPECT_EQ(key, 99);
}

TEST_F(PickListTest, PickFromListShrinksItsWindowAndRemovesIt) {
  SteppingConsole console;
  platform::SetConsole(&console);
  console.Push({KeyDown, KeyDown, KeyEnter});
  int current = 0;  // out of range: starts on the first entry
  MenuKey key = 0;
  ASSERT_TRUE(PickFromList(Entries, 5, 10, 5, 30, 15, true, kText, kText, kText, kHighlight,
                           " Liste ", kReturnEsc, current, key));
  EXPECT_EQ(current, 3);
  EXPECT_EQ(key, 13);
  ASSERT_FALSE(console.screens.empty());
  // Rows and columns are counted from 0 in a snapshot, so shown[4] is screen row 5, the top frame.
  // Five entries take rows 6-10 of the nine on offer, which moves the bottom frame up from row 15
  // to row 11.
  const auto& shown = console.screens.back();
  EXPECT_NE(shown[4].find(" Liste "), std::string::npos);
  EXPECT_EQ(shown[5].substr(10, 10), "Eintrag 01");
  EXPECT_EQ(shown[9].substr(10, 10), "Eintrag 05");
  EXPECT_EQ(static_cast<unsigned char>(shown[10][9]), 0xD4);  // bottom frame on row 11
  EXPECT_EQ(shown[11], std::string(80, ' '));
  // Gone again afterwards.
  EXPECT_EQ(ScreenText(6), std::string(80, ' '));
  EXPECT_EQ(ActiveWindow(), nullptr);
  // The stepping console is local to this test, so the platform must go back to the harness's
  // console before it is destroyed.
  platform::SetConsole(&h.console());
}

TEST_F(PickListTest, PickFromListStartsOnTheGivenEntryAndRedrawShowsTheSamePlace) {
  int current = 12;
  MenuKey key = 0;
  h.console().Push(KeyEsc);
  // Esc counts as a normal end here: the call returns true and only the key tells the caller that
  // the user did not press Return.
  ASSERT_TRUE(PickFromList(Entries, 30, 10, 5, 30, 15, true, kText, kText, kText, kHighlight,
                           "", kReturnEsc, current, key));
  EXPECT_EQ(current, 12);
  EXPECT_EQ(key, 27);

  TextWindow* w = MakeWindow();
  ASSERT_TRUE(ShowWindow(w));
  // Entry 12 in row 3 puts 12 - 3 + 1 = 10 on top and 18 in the ninth row. A redraw paints no
  // highlight.
  RedrawPickList(w, Entries, 12, 3, 30);
  EXPECT_EQ(ScreenText(6).substr(10, 10), "Eintrag 10");
  EXPECT_EQ(ScreenText(14).substr(10, 10), "Eintrag 18");
  EXPECT_EQ(HighlightRow(), 0);
}

}  // namespace
}  // namespace kurvan::tui
