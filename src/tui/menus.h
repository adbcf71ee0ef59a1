// Pull-down menus: a horizontal bar or vertical lists of items, each returning a
// command code or opening a nested sub-menu, with a highlight bar, hot letters, a hint
// line and a decorator that may change an item's text just before it is drawn.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "tui/screen.h"
#include "tui/strings.h"

namespace kurvan::tui {

// The one-byte key of menus and pick lists: the character, or the scan code with
// bit 7 set when the character is 0.
using MenuKey = std::uint8_t;
inline constexpr MenuKey MenuKeyHome = 0xC7, MenuKeyUp = 0xC8, MenuKeyLeft = 0xCB,
                         MenuKeyRight = 0xCD, MenuKeyEnd = 0xCF, MenuKeyDown = 0xD0,
                         MenuKeyReturn = 13, MenuKeyEsc = 27;

// 32 bytes: one bit per MenuKey value.
using MenuKeySet = std::bitset<256>;

// frame, title, item text (and box background), highlighted item, hot letter, hint line
using MenuColours = std::array<std::uint8_t, 6>;
// Frame characters in BorderChars order; six 0xFF bytes: no frame.
using MenuFrame = std::array<std::uint8_t, 6>;
inline constexpr MenuFrame kMenuNoFrame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

enum MenuOrientation : std::uint8_t { MenuList = 0, MenuBar = 1 };

// Called for every item each time it is drawn, with the text as it will be drawn;
// the result replaces it.
using ItemDecorator = void (*)(std::string& result, std::string_view text, std::int32_t code);

struct MenuBox;

struct MenuEntry {
  std::uint8_t position = 0;
  std::uint8_t hotLetter = 0;  // 1-based index into the text, 0 = none
  std::int32_t code = 0;
  HeapStringPtr text = nullptr;
  HeapStringPtr hint = nullptr;
  MenuEntry* next = nullptr;
  MenuEntry* previous = nullptr;
  MenuBox* child = nullptr;
  bool ownsStrings = true;
};

struct MenuBox {
  std::uint8_t left = 1, top = 1, right = 1, bottom = 1;
  std::uint8_t hintRow = 0;
  std::uint8_t orientation = MenuList;
  MenuFrame frame{};
  MenuColours colours{};
  bool noFrame = false;
  HeapStringPtr title = nullptr;
  MenuEntry* first = nullptr;
  MenuEntry* last = nullptr;
  MenuEntry* current = nullptr;
  CellBuffer savedBox = nullptr;
  CellBuffer savedHint = nullptr;
  // The rectangle actually saved (after clamping), for giving it back.
  std::uint8_t savedLeft = 0, savedTop = 0, savedRight = 0, savedBottom = 0, savedColumns = 0;
};

struct MenuStackNode {
  MenuBox* box = nullptr;
  MenuStackNode* next = nullptr;
};

struct MenuTree {
  MenuBox* top = nullptr;
  MenuBox* current = nullptr;
  MenuStackNode* open = nullptr;  // innermost first
  ItemDecorator decorator = nullptr;
  MenuKeySet exitKeys;
  bool displayed = false;
};

// Set by any failed allocation; from then on the menus do nothing.
extern bool MenuError;

// Module initialisation: clears the error flag.
void InitMenus();

MenuTree* NewMenuTree(const MenuKeySet& exitKeys, ItemDecorator decorator);
void BeginMenuBox(int left, int top, int hintRow, MenuOrientation orientation,
                  const MenuFrame& frame, const MenuColours& colours, std::string_view title);
void AddMenuEntry(std::string_view text, int position, int hotLetter, std::int32_t code,
                  std::string_view hint);
void EndMenuBox();
void FinishMenuTree(MenuTree* tree);

// Displays (or resumes) the menu and returns the code of the chosen item; key is the
// MenuKey that ended the run (13 Return or hot letter, 27 Esc on the top level, or an
// exit key).
std::int32_t RunMenu(MenuTree* tree, MenuKey& key);
void CloseMenu(MenuTree* tree, bool reset);
void FreeMenuTree(MenuTree*& tree);

// Reads one MenuKey (ReadKeyChar, a function key's scan code with bit 7 set).
MenuKey ReadMenuKey();

}  // namespace kurvan::tui
