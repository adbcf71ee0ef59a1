// Pull-down menus: the key table, drawing (hint line, hot letters, frames, titles,
// decorator), resuming a displayed tree and giving the screen back.
#include <gtest/gtest.h>

#include "platform/memory.h"
#include "support/harness.h"
#include "tui/menus.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::tui {
namespace {

using testing::CharKey;
using testing::ScreenAttr;
using testing::ScreenText;

constexpr MenuColours kColours = {0x0E, 0x2E, 0x1B, 0x5E, 0x0C, 0x0A};
constexpr MenuFrame kFrame = {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};

// Bar "Datei" (list Neu 11 / Offen 12 / Sichern 13, the last opening a list with
// Ja 21 / Nein 22 beside it), "Bearbeiten" (code 2, hot letter e), "Ende" (list
// Hier 31 / Dort 32), hint row 23.
MenuTree* BuildSample(ItemDecorator decorator = nullptr) {
  MenuTree* tree = NewMenuTree(MenuKeySet{}, decorator);
  BeginMenuBox(1, 1, 23, MenuBar, kMenuNoFrame, kColours, "");
  AddMenuEntry("Datei", 2, 1, 0, "Dateien");
  BeginMenuBox(2, 3, 23, MenuList, kFrame, kColours, "Datei");
  AddMenuEntry("Neu", 1, 1, 11, "Neue Datei");
  AddMenuEntry("Offen", 2, 1, 12, "Datei offen");
  AddMenuEntry("Sichern", 3, 1, 0, "Sichern als");
  BeginMenuBox(14, 6, 23, MenuList, kFrame, kColours, "");
  AddMenuEntry("Ja", 1, 1, 21, "Ja sichern");
  AddMenuEntry("Nein", 2, 1, 22, "Nicht sichern");
  EndMenuBox();
  EndMenuBox();
  AddMenuEntry("Bearbeiten", 10, 2, 2, "Bearbeiten");
  AddMenuEntry("Ende", 22, 1, 0, "Beenden");
  BeginMenuBox(22, 3, 23, MenuList, kFrame, kColours, "");
  AddMenuEntry("Hier", 1, 1, 31, "Hier enden");
  AddMenuEntry("Dort", 2, 1, 32, "Dort enden");
  EndMenuBox();
  EndMenuBox();
  FinishMenuTree(tree);
  return tree;
}

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScreen();
    InitWindows();
    InitMenus();
  }
  testing::Harness h;
};

TEST_F(MenusTest, KeyTable) {
  constexpr KeyCode kEnter = KeyEnter, kEsc = KeyEsc;
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    std::int32_t code;
    MenuKey key;
  };
  const Case cases[] = {
      {"Return opens, Down moves, Return selects", {kEnter, KeyDown, kEnter}, 12, 13},
      {"Up on the first list item wraps to the last", {kEnter, KeyUp, KeyUp, kEnter}, 12, 13},
      {"Down on the bar opens the drop-down", {KeyDown, kEnter}, 11, 13},
      {"Right on the bar moves to the next item", {KeyRight, kEnter}, 2, 13},
      {"Left on the first bar item wraps to the last", {KeyLeft, KeyDown, KeyDown, kEnter}, 32, 13},
      {"Left in a drop-down opens the previous bar item's drop-down", {kEnter, KeyLeft, kEnter}, 31, 13},
      {"Right in a drop-down onto an item without one", {kEnter, KeyRight, kEnter}, 2, 13},
      {"Esc in a drop-down closes only it", {kEnter, KeyDown, kEsc, kEsc}, 0, 27},
      {"Esc on the bar ends with the highlighted code", {KeyRight, kEsc}, 2, 27},
      {"End and Home in a list", {kEnter, KeyEnd, KeyHome, KeyDown, kEnter}, 12, 13},
      {"Right in a list under the bar moves along the bar", {kEnter, KeyEnd, KeyRight, kEnter}, 2, 13},
      {"Return opens a nested list", {kEnter, KeyEnd, kEnter, KeyDown, kEnter}, 22, 13},
      {"Left in a nested list without child does nothing", {kEnter, KeyEnd, kEnter, KeyLeft, kEnter}, 21, 13},
      {"Up in a bar-less list chain moves the parent", {kEnter, KeyEnd, kEnter, KeyEsc, KeyUp, kEnter}, 12, 13},
      {"Lower-case hot letters open and select", {CharKey('d'), CharKey('o')}, 12, 13},
      {"The first item with the hot letter wins", {CharKey('e')}, 2, 13},
      {"Hot letter other than the first letter", {CharKey('E')}, 2, 13},
      {"A key that matches nothing is ignored", {CharKey('x'), CharKey('z'), KeyRight, kEnter}, 2, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuTree* tree = BuildSample();
    for (KeyCode k : c.keys) h.console().Push(k);
    MenuKey key = 0;
    try {
      EXPECT_EQ(RunMenu(tree, key), c.code);
      EXPECT_EQ(key, c.key);
    } catch (const testing::ScriptExhausted&) {
      ADD_FAILURE() << "the menu wanted more keys";
    }
    EXPECT_EQ(h.console().KeysLeft(), 0u);
    CloseMenu(tree, true);
    FreeMenuTree(tree);
  }
}

TEST_F(MenusTest, DrawsItemsHintsAndFrame) {
  MenuTree* tree = BuildSample();
  h.console().Push({KeyEnter, KeyDown, KeyEnter});
  MenuKey key = 0;
  ASSERT_EQ(RunMenu(tree, key), 12);
  // The bar: items at left + position; the bar item with the open drop-down highlighted.
  EXPECT_EQ(ScreenText(1).substr(2, 5), "Datei");
  EXPECT_EQ(ScreenAttr(1, 3), 0x5E);
  EXPECT_EQ(ScreenAttr(1, 12), 0x0C) << "hot letter of Bearbeiten";
  EXPECT_EQ(ScreenAttr(1, 11), 0x1B);
  // The drop-down: frame from column 2, title centred, items with one blank in front.
  EXPECT_EQ(testing::ScreenChar(3, 2), 0xD5);
  EXPECT_EQ(ScreenText(3).substr(1, 11), "\xD5\xCD\xCD" "Datei" "\xCD\xCD\xB8");
  EXPECT_EQ(ScreenText(4).substr(1, 11), "\xB3 Neu     \xB3");
  EXPECT_EQ(ScreenAttr(4, 4), 0x0C) << "hot letter N";
  EXPECT_EQ(ScreenAttr(5, 3), 0x5E) << "current item Offen, whole width";
  EXPECT_EQ(ScreenAttr(5, 11), 0x5E);
  // The hint of the current item fills row 23.
  EXPECT_EQ(ScreenText(23), std::string("Datei offen") + std::string(69, ' '));
  EXPECT_EQ(ScreenAttr(23, 80), 0x0A);
  CloseMenu(tree, false);
  FreeMenuTree(tree);
}

TEST_F(MenusTest, CloseGivesScreenBackAndResumeKeepsDropDowns) {
  for (int r = 1; r <= 25; ++r) ScreenWrite(std::string(80, static_cast<char>('A' + r)), r, 1, 0x07);
  const std::string before = testing::ScreenDump();
  MenuTree* tree = BuildSample();
  h.console().Push({KeyEnter, KeyDown, KeyEnter});
  MenuKey key = 0;
  ASSERT_EQ(RunMenu(tree, key), 12);
  // Left displayed: the next run resumes in the open drop-down on the same item.
  h.console().Push(KeyEnter);
  EXPECT_EQ(RunMenu(tree, key), 12);
  // Collapsed without reset: the next run opens the bar with the old highlight.
  CloseMenu(tree, false);
  EXPECT_EQ(testing::ScreenDump(), before);
  h.console().Push({KeyEnter, KeyEnter});
  EXPECT_EQ(RunMenu(tree, key), 12);
  // Reset: back to the first items.
  CloseMenu(tree, true);
  EXPECT_EQ(testing::ScreenDump(), before);
  h.console().Push({KeyEnter, KeyEnter});
  EXPECT_EQ(RunMenu(tree, key), 11);
  CloseMenu(tree, false);
  FreeMenuTree(tree);
}

void MarkFirst(std::string& result, std::string_view text, std::int32_t code) {
  result = std::string(text);
  if (code == 12) result[0] = '*';
}

TEST_F(MenusTest, DecoratorAndCutAtScreenEdge) {
  MenuTree* tree = NewMenuTree(MenuKeySet{}, &MarkFirst);
  BeginMenuBox(70, 2, 0, MenuList, kFrame, kColours, "Ein sehr langer Titel");
  AddMenuEntry("Eins", 1, 1, 11, "");
  AddMenuEntry("Zweiter langer Eintrag", 2, 1, 12, "");
  EndMenuBox();
  FinishMenuTree(tree);
  h.console().Push(KeyEsc);
  MenuKey key = 0;
  EXPECT_EQ(RunMenu(tree, key), 11);
  // The box is clamped to column 80; the item text is cut there.
  EXPECT_EQ(ScreenText(4).substr(69), "\xB3*Zweiter l");
  // A title wider than the box starts at its left corner, cut to the box width.
  EXPECT_EQ(ScreenText(2).substr(69), "Ein sehr la");
  CloseMenu(tree, false);
  FreeMenuTree(tree);
}

TEST_F(MenusTest, FailedAllocationMakesMenusInert) {
  platform::InitHeap(16);
  MenuTree* tree = NewMenuTree(MenuKeySet{}, nullptr);
  EXPECT_EQ(tree, nullptr);
  EXPECT_TRUE(MenuError);
  BeginMenuBox(1, 1, 0, MenuBar, kMenuNoFrame, kColours, "");
  MenuKey key = 99;
  EXPECT_EQ(RunMenu(tree, key), 0);
  EXPECT_EQ(key, 99);
}

TEST_F(MenusTest, ExitKeyEndsTheRun) {
  MenuKeySet exits;
  exits.set(CharKey('x') & 0xFF);
  MenuTree* tree = NewMenuTree(exits, nullptr);
  BeginMenuBox(5, 5, 0, MenuList, kFrame, kColours, "");
  AddMenuEntry("Eins", 1, 1, 1, "");
  AddMenuEntry("Zwei", 2, 1, 2, "");
  EndMenuBox();
  FinishMenuTree(tree);
  h.console().Push({KeyDown, CharKey('x')});
  MenuKey key = 0;
  EXPECT_EQ(RunMenu(tree, key), 2);
  EXPECT_EQ(key, 'x');
  CloseMenu(tree, false);
  FreeMenuTree(tree);
}

}  // namespace
}  // namespace kurvan::tui
