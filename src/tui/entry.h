// Entry fields: the one-line text editor with a prompt, the real-number field with the
// decimal comma and its range check, and the single-key choice prompt.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "tui/screen.h"

namespace kurvan::tui {

// Module-wide switches; a caller that needs another value sets it and puts it back.
struct FieldOptionsData {
  bool cursorAtEnd = true;        // the cursor starts after the text (off: on its start)
  bool insertAtStart = true;      // the editor starts in insert mode (off: overwrite)
  bool replaceOnFirstKey = true;  // a typed character as first key discards the old text
  bool trimResult = true;         // leading and trailing blanks are removed from the result
  bool echoChoice = false;        // AskChoice shows the accepted key
  int visibleWidth = 0;           // cells shown; 0 or >= the maximum shows the whole field
};
extern FieldOptionsData FieldOptions;

enum class EditCommand {
  None,
  InsertChar,
  Literal,
  Accept,
  Escape,
  Restore,
  Home,
  End,
  Left,
  Right,
  WordLeft,
  WordRight,
  Backspace,
  Delete,
  DeleteToEnd,
  DeleteToStart,
  Clear,
  DeleteWord,
  ToggleInsert,
};

// The key-to-command mapping: gets the key just read and may read a second one (the
// Ctrl+Q prefix). Replaceable, so a dialog can give keys of its own a command.
using EditKeyMapping = EditCommand (*)(KeyCode key);
extern EditKeyMapping EditKeyMap;
// The editor's own key table.
EditCommand StandardEditKeys(KeyCode key);
// The last KeyCode the editor read (tells a dialog which key ended an edit).
extern KeyCode LastEditKey;

// Module initialisation: options to their initial values, the standard key table.
void InitEntryFields();

// Edits text in a field of maxLength characters that starts right after the prompt at
// (row, column). On escape, text is given back as passed in and escaped is true.
void EditLine(std::string_view prompt, int row, int column, int maxLength,
              std::uint8_t promptAttr, std::uint8_t fieldAttr, std::uint8_t controlAttr,
              bool& escaped, std::string& text);

// Edits a number with a decimal comma until it converts and lies in minimum..maximum
// (both 0: no range check), or until escape, which leaves value unchanged.
void EditReal(std::string_view prompt, int row, int column, int width, std::uint8_t promptAttr,
              std::uint8_t fieldAttr, int decimals, double minimum, double maximum,
              bool& escaped, double& value);

// Waits for a key whose value is in accepted: the character upper-cased (a-z), a key with
// character 0 counts as 0, or 128 when its scan code is 128 or above.
void AskChoice(std::string_view prompt, int row, int column, std::uint8_t attr,
               const std::bitset<256>& accepted, std::uint8_t& key);

// The number as the field shows it: fixed-point with the given decimals, decimal comma.
std::string RealFieldText(double value, int decimals);
// Converts a field text with a decimal point; false when it is not a number.
bool ConvertReal(std::string_view text, double& value);

}  // namespace kurvan::tui
