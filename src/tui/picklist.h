// Pick lists: choose one entry of a numbered list that may be longer than its window.
// The list holds no entries; a caller-supplied source gives the text of entry i, so a
// list can show data of any origin. Entries are laid out in one or more columns, one
// entry is highlighted, cursor keys move and scroll, a caller-given key set ends it.
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::tui {

// The one-byte key form of menus and pick lists: the character of a KeyCode, or its scan
// code with bit 7 set when the character is 0 (Up 0xC8, Home 0xC7, Shift+Tab 0x8F ...).
using MenuKey = std::uint8_t;
// One bit per MenuKey value.
using MenuKeySet = std::bitset<256>;

constexpr MenuKey MenuKeyOf(KeyCode code) {
  auto ch = static_cast<std::uint8_t>(code & 0xFF);
  return ch != 0 ? ch : static_cast<MenuKey>((code >> 8) | 0x80);
}

// Builds a key set from MenuKey values: MakeMenuKeySet({13, 27}).
MenuKeySet MakeMenuKeySet(std::initializer_list<MenuKey> keys);

// Gives the text of entry (1 ... count) in text.
using PickItemSource = std::function<void(std::string& text, int entry)>;

struct PickListSettingsData {
  int columns = 1;             // entry columns side by side
  int minimumRows = 0;         // lower bound of the rows per column
  int maximumRows = 9999;      // upper bound of the visible rows
  bool wrapOnlyWhenWhole = true;  // wrap around the ends only when a column fits whole
  bool hideCursor = true;      // hide the screen cursor while the list runs
};
extern PickListSettingsData PickListSettings;

// Puts the settings back to their initial values.
void InitPickList();

// Makes a window only as high as the list needs, runs the list in it and removes it.
// False, with nothing shown, for an empty list, a missing source or a window that cannot
// be made. On true, current is the chosen entry and key the MenuKey that ended the choice.
bool PickFromList(const PickItemSource& source, int count, int left, int top, int right,
                  int bottom, bool framed, std::uint8_t textAttr, std::uint8_t frameAttr,
                  std::uint8_t titleAttr, std::uint8_t highlightAttr, std::string_view title,
                  const MenuKeySet& exitKeys, int& current, MenuKey& key);

// Runs a list inside a window the caller made (showing it first when it is not on the
// screen). current and row (the screen row of the current entry) are in/out so that a
// caller can resume where the user left. An empty list shows nothing and only waits for
// a key of the exit set.
void RunPickList(TextWindow* window, const PickItemSource& source, int& current, int& row,
                 int count, std::uint8_t highlightAttr, const MenuKeySet& exitKeys,
                 MenuKey& key, bool unhighlightAtEnd);

// Draws every visible entry without highlight, placed for current and row.
void RedrawPickList(TextWindow* window, const PickItemSource& source, int current, int row,
                    int count);

}  // namespace kurvan::tui
