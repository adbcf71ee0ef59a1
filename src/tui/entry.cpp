/*
 * Runs the one-line input fields of the text screen: free text, real numbers and single-key
 * choices. A text field loops in Editor: scroll, draw, read a key, have EditKeyMap turn it into a
 * command, carry that out, until accept or escape. The number field wraps the text field and
 * repeats it until the text converts and lies in range. FieldOptions, EditKeyMap and LastEditKey
 * are shared by all fields, so a change made for one field holds for the next until it is put
 * back.
 */
#include "tui/entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "tui/scopedvalue.h"
#include "tui/strings.h"

namespace kurvan::tui {

FieldOptionsData FieldOptions;
EditKeyMapping EditKeyMap = StandardEditKeys;
KeyCode LastEditKey = 0;

// Puts the shared field settings back to their defaults, dropping a key mapping or options set
// since.
void InitEntryFields() {
  FieldOptions = FieldOptionsData{};
  EditKeyMap = StandardEditKeys;
  LastEditKey = 0;
}

namespace {

constexpr std::uint8_t kCtrlA = 1, kCtrlD = 4, kCtrlF = 6, kCtrlG = 7, kBackspace = 8,
                       kCtrlL = 12, kReturn = 13, kCtrlP = 16, kCtrlQ = 17, kCtrlR = 18,
                       kCtrlS = 19, kCtrlT = 20, kCtrlX = 24, kCtrlY = 25, kEsc = 27,
                       kCtrlBackspace = 127;

// A key code holds the character in its low byte and the scan code in its high byte: 0x4B00 has
// character 0 and scan code 0x4B, which StandardEditKeys maps to Left.
std::uint8_t CharOf(KeyCode key) { return static_cast<std::uint8_t>(key & 0xFF); }
std::uint8_t ScanOf(KeyCode key) { return static_cast<std::uint8_t>(key >> 8); }

std::uint8_t UpperAscii(std::uint8_t ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }

// The second key of a Ctrl+Q pair, by its letter or its control form.
EditCommand CtrlQCommand(KeyCode key) {
  // Folding to upper case lets 'l', 'L' and Ctrl+L all mean Restore. An extended key has character
  // 0 and so ends as None.
  switch (UpperAscii(CharOf(key))) {
    case 'L':
    case kCtrlL:
      return EditCommand::Restore;
    case 'S':
    case kCtrlS:
      return EditCommand::Home;
    case 'D':
    case kCtrlD:
      return EditCommand::End;
    case 'Y':
    case kCtrlY:
      return EditCommand::DeleteToEnd;
    default:
      return EditCommand::None;
  }
}

constexpr std::uint8_t kBlank = ' ';

// The state of one field while it is edited. cursor_ is 1-based and may stand one past the text,
// so it runs from 1 to Length() + 1; scroll_ counts the characters hidden to the left. The
// commands rely on this cursor range when they index, erase or append.
class Editor {
 public:
  Editor(int row, int fieldColumn, int maxLength, std::uint8_t fieldAttr,
         std::uint8_t controlAttr, const std::string& initial)
      : row_(row),
        column_(fieldColumn),
        max_(maxLength),
        fieldAttr_(fieldAttr),
        controlAttr_(controlAttr),
        initial_(initial) {
    const int vw = FieldOptions.visibleWidth;
    // A visible width of 0, or one not below the maximum length, shows the whole field without
    // scrolling.
    visible_ = vw > 0 && vw < max_ ? vw : max_;
    Restore();
    insert_ = FieldOptions.insertAtStart;
    ShowInsertShape();
  }

  // Runs until accept or escape; true after escape.
  bool Run() {
    bool firstKey = true;
    for (;;) {
      Scroll();
      Draw();
      MoveCursorAbs(column_ + (cursor_ - scroll_) - 1, row_);
      KeyCode key = ReadKeyCode();
      // Set before the mapping runs, because the mapping may read a second key and store that one
      // here; ch is therefore taken from LastEditKey and not from key.
      LastEditKey = key;
      EditCommand cmd = EditKeyMap(key);
      std::uint8_t ch = CharOf(LastEditKey);
      if (cmd == EditCommand::Literal) {
        // Control characters can be entered only where they would stand out. EditReal passes the
        // same attribute twice, which turns the literal key off in number fields.
        if (fieldAttr_ == controlAttr_) {
          cmd = EditCommand::None;
        } else {
          // The block cursor shows that the next key is taken as a character, bypassing the
          // mapping: Ctrl+A then inserts character 1 instead of moving a word left.
          CursorBlock();
          key = ReadKeyCode();
          LastEditKey = key;
          ShowInsertShape();
          ch = CharOf(key);
          cmd = EditCommand::InsertChar;
        }
      }
      // Typing at once replaces the offered text, while any other first command, such as a cursor
      // movement, keeps it for editing.
      if (firstKey && FieldOptions.replaceOnFirstKey && cmd == EditCommand::InsertChar) {
        text_.clear();
        cursor_ = 1;
      }
      firstKey = false;
      if (cmd == EditCommand::Accept) break;
      if (cmd == EditCommand::Escape) {
        // The field shows the initial text again; EditLine does not fetch the edited text after an
        // escape.
        text_ = initial_.substr(0, static_cast<std::size_t>(max_));
        Scroll();
        Draw();
        return true;
      }
      Execute(cmd, ch);
    }
    Scroll();
    Draw();
    return false;
  }

  const std::string& Text() const { return text_; }

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  // Character at 1-based index; positions beyond the text count as blanks.
  std::uint8_t At(int index) const {
    return index >= 1 && index <= Length() ? static_cast<std::uint8_t>(text_[index - 1]) : kBlank;
  }

  void Restore() {
    text_ = initial_.substr(0, static_cast<std::size_t>(max_));
    cursor_ = FieldOptions.cursorAtEnd ? Length() + 1 : 1;
  }

  void ShowInsertShape() const {
    if (insert_)
      CursorInsert();
    else
      CursorNormal();
  }

  void Scroll() {
    // The cursor may stand one cell behind the last visible one, hence the + 1 in the next test.
    // With 5 visible cells and the cursor at 8, scroll_ becomes 2 and the cursor lands in the
    // sixth column.
    cursor_ = std::clamp(cursor_, 1, max_ + 1);
    if (cursor_ > scroll_ + visible_ + 1) scroll_ = cursor_ - visible_ - 1;
    if (cursor_ < scroll_ + 1) scroll_ = cursor_ - 1;
  }

  void Draw() const {
    // Every visible cell is written, those behind the text as blanks, so deleted characters vanish
    // from the screen. A control character appears as its letter in the control attribute: 1 as
    // 'A'.
    for (int i = 1; i <= visible_; ++i) {
      std::uint8_t ch = At(scroll_ + i);
      const bool control = ch < 32;
      const char shown = static_cast<char>(control ? ch + 64 : ch);
      ScreenWrite(std::string_view(&shown, 1), row_, column_ + i - 1,
                  control ? controlAttr_ : fieldAttr_);
    }
  }

  void Erase(int from, int count) {
    text_.erase(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
  }

  void Execute(EditCommand cmd, std::uint8_t ch) {
    switch (cmd) {
      case EditCommand::InsertChar:
        if (insert_) {
          // A full field ignores further characters in insert mode; nothing is pushed out at the
          // end.
          if (Length() < max_) {
            text_.insert(text_.begin() + (cursor_ - 1), static_cast<char>(ch));
            ++cursor_;
          }
        } else if (cursor_ <= max_) {
          // The cursor is at most one past the text, so appending puts the character exactly at
          // the cursor.
          if (cursor_ <= Length())
            text_[static_cast<std::size_t>(cursor_ - 1)] = static_cast<char>(ch);
          else
            text_.push_back(static_cast<char>(ch));
          ++cursor_;
        }
        break;
      case EditCommand::Restore:
        Restore();
        break;
      case EditCommand::Home:
        cursor_ = 1;
        break;
      case EditCommand::End:
        cursor_ = Length() + 1;
        break;
      case EditCommand::Left:
        if (cursor_ > 1) --cursor_;
        break;
      case EditCommand::Right:
        if (cursor_ <= Length()) ++cursor_;
        break;
      case EditCommand::WordLeft:
        if (cursor_ > 1) {
          // Skips blanks to the left, then the word before them. In "ab cd" with the cursor at 6,
          // p stops at the blank 3 and the cursor goes to 4, the 'c'.
          int p = cursor_ - 1;
          while (p >= 1 && At(p) == kBlank) --p;
          while (p >= 1 && At(p) != kBlank) --p;
          cursor_ = p + 1;
        }
        break;
      case EditCommand::WordRight:
        if (cursor_ <= Length()) {
          // Passes the rest of the word and the blanks after it: in "ab cd" from 1 to 4. From the
          // last word it ends just behind the text.
          int p = cursor_ + 1;
          while (p <= Length() && At(p) != kBlank) ++p;
          while (p <= Length() && At(p) == kBlank) ++p;
          cursor_ = p;
        }
        break;
      case EditCommand::Backspace:
        if (cursor_ > 1) {
          --cursor_;
          Erase(cursor_, 1);
          // Draws the view back so that the field stays filled. With 5 visible cells, 8 characters
          // and scroll_ 3, erasing the last one leaves 7 and scroll_ 2, which shows characters 3
          // to 7.
          if (scroll_ > 0 && scroll_ + visible_ >= Length()) --scroll_;
        }
        break;
      case EditCommand::Delete:
        if (cursor_ <= Length()) Erase(cursor_, 1);
        break;
      case EditCommand::DeleteToEnd:
        if (cursor_ <= Length()) text_.resize(static_cast<std::size_t>(cursor_ - 1));
        break;
      case EditCommand::DeleteToStart:
        Erase(1, std::min(cursor_ - 1, Length()));
        cursor_ = 1;
        break;
      case EditCommand::Clear:
        text_.clear();
        cursor_ = 1;
        break;
      case EditCommand::DeleteWord:
        if (cursor_ <= Length()) {
          // Takes the word from the cursor on together with the blanks after it, so "ab cd" at 1
          // becomes "cd". On a blank, only the blanks up to the next word go.
          int p = cursor_;
          if (At(p) != kBlank)
            while (p <= Length() && At(p) != kBlank) ++p;
          while (p <= Length() && At(p) == kBlank) ++p;
          Erase(cursor_, p - cursor_);
        }
        break;
      case EditCommand::ToggleInsert:
        insert_ = !insert_;
        ShowInsertShape();
        break;
      default:
        break;
    }
  }

  int row_, column_, max_;
  std::uint8_t fieldAttr_, controlAttr_;
  // A reference, so the string given to the constructor must outlive the editor; EditLine keeps a
  // local copy for this.
  const std::string& initial_;
  std::string text_;
  int cursor_ = 1;
  int scroll_ = 0;
  int visible_ = 0;
  bool insert_ = true;
};

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// Saves the cursor and the break switch, turns the break check off, and puts both back.
class FieldScope {
 public:
  FieldScope() : savedBreak_(BreakCheck) {
    SaveCursor(position_, shape_);
    BreakCheck = false;
  }
  ~FieldScope() {
    BreakCheck = savedBreak_;
    RestoreCursor(position_, shape_);
  }
  // A copy would restore the cursor and the break switch a second time.
  FieldScope(const FieldScope&) = delete;
  FieldScope& operator=(const FieldScope&) = delete;

 private:
  bool savedBreak_;
  std::uint16_t position_ = 0, shape_ = 0;
};

// The largest magnitude the program's 6-byte reals hold.
constexpr double kRealMax = 1.7014118346046923e38;

std::string FixedText(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 30);
  // Large enough for any double: up to 309 digits before the point, 30 after it, sign, point and
  // the closing zero.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace

EditCommand StandardEditKeys(KeyCode key) {
  // Tested first, since the scan code table below would turn 0 into None.
  if (key == 0x0000) return EditCommand::Escape;  // Ctrl+Break
  const std::uint8_t ch = CharOf(key);
  if (ch == 0) {
    switch (ScanOf(key)) {
      case 0x47: return EditCommand::Home;
      case 0x4F: return EditCommand::End;
      case 0x4B: return EditCommand::Left;
      case 0x4D: return EditCommand::Right;
      case 0x73: return EditCommand::WordLeft;
      case 0x74: return EditCommand::WordRight;
      case 0x53: return EditCommand::Delete;
      case 0x75: return EditCommand::DeleteToEnd;
      case 0x77: return EditCommand::DeleteToStart;
      case 0x52: return EditCommand::ToggleInsert;
      default: return EditCommand::None;
    }
  }
  switch (ch) {
    case kCtrlA: return EditCommand::WordLeft;
    case kCtrlD: return EditCommand::Right;
    case kCtrlF: return EditCommand::WordRight;
    case kCtrlG: return EditCommand::Delete;
    case kBackspace:
    case kCtrlBackspace: return EditCommand::Backspace;
    case kReturn: return EditCommand::Accept;
    case kCtrlP: return EditCommand::Literal;
    case kCtrlQ: {
      // Waits for the second key of the pair and records it as the last key, which is where Run
      // looks.
      const KeyCode second = ReadKeyCode();
      LastEditKey = second;
      return CtrlQCommand(second);
    }
    case kCtrlR: return EditCommand::Restore;
    case kCtrlS: return EditCommand::Left;
    case kCtrlT: return EditCommand::DeleteWord;
    case kCtrlX:
    case kCtrlY: return EditCommand::Clear;
    case kEsc: return EditCommand::Escape;
    // Codes 128 to 255 are inserted like letters; 127 was already taken above as a backspace.
    default: return ch >= 32 ? EditCommand::InsertChar : EditCommand::None;
  }
}

void EditLine(std::string_view prompt, int row, int column, int maxLength,
              std::uint8_t promptAttr, std::uint8_t fieldAttr, std::uint8_t controlAttr,
              bool& escaped, std::string& text) {
  FieldScope scope;
  maxLength = std::clamp(maxLength, 0, 255);
  ScreenWrite(prompt, row, column, promptAttr);
  const std::string initial = text;
  Editor editor(row, column + static_cast<int>(prompt.size()), maxLength, fieldAttr,
                controlAttr, initial);
  escaped = editor.Run();
  if (escaped) return;  // the text passed in survives unchanged
  text = FieldOptions.trimResult ? Trimmed(editor.Text()) : editor.Text();
}

// Shows a decimal comma; EditReal turns it back into a point before converting.
std::string RealFieldText(double value, int decimals) {
  std::string s = FixedText(value, decimals);
  if (auto p = s.find('.'); p != std::string::npos) s[p] = ',';
  return s;
}

// The syntax is checked by hand first because from_chars would also take "inf" and "nan" and would
// stop quietly at a foreign character. On failure value is left unchanged.
bool ConvertReal(std::string_view text, double& value) {
  // Sign, digits with an optional point, an optional exponent; nothing else.
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  int digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // ".5" and "5." pass, while "-" or "." alone has no digit and fails.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    int expDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // Refuses leftovers such as the second comma of "1,2,3", of which EditReal replaces only the
  // first.
  if (i != n) return false;
  long double v = 0;
  // Starts behind the sign, as from_chars does not accept a '+'; the sign is applied at the end.
  // "-1.5e3" is read as 1500 and stored as -1500.
  auto [end, ec] = std::from_chars(text.data() + mantissa, text.data() + n, v);
  if (ec != std::errc{} || end != text.data() + n) return false;
  if (!std::isfinite(v) || std::fabs(v) > kRealMax) return false;
  value = static_cast<double>(text[0] == '-' ? -v : v);
  return true;
}

void EditReal(std::string_view prompt, int row, int column, int width, std::uint8_t promptAttr,
              std::uint8_t fieldAttr, int decimals, double minimum, double maximum,
              bool& escaped, double& value) {
  // Keeps the break check off between attempts too: the scope inside EditLine puts back only what
  // it found, which is already off.
  FieldScope scope;
  // ConvertReal refuses blanks, so the ends must be trimmed whatever the caller's option says.
  const ScopedValue trim(FieldOptions.trimResult, true);
  // Set once, outside the loop, so that a rejected entry is offered again for correction.
  std::string text = RealFieldText(value, decimals);
  for (;;) {
    EditLine(prompt, row, column, width, promptAttr, fieldAttr, fieldAttr, escaped, text);
    if (escaped) {
      ScreenWrite(PadRight(FixedText(value, decimals), width), row,
                  column + static_cast<int>(prompt.size()), fieldAttr);
      break;
    }
    if (auto p = text.find(','); p != std::string::npos) text[p] = '.';
    double converted = 0;
    bool valid = ConvertReal(text, converted);
    // Two limits of 0 mean that no range is checked.
    if (valid && (minimum != 0 || maximum != 0))
      valid = converted >= minimum && converted <= maximum;
    if (valid) {
      value = converted;
      break;
    }
    const int w = width + static_cast<int>(prompt.size()) + 1;
    // The message has 32 characters and is written over prompt and field. A prompt of 12 and a
    // width of 20 give 33 cells, just enough; narrower fields only beep.
    if (w >= 33) {
      ScreenWrite(PadRight("Invalid number. Press any key...", w), row, column, fieldAttr);
      ReadKeyCode();
    } else {
      TextOut("\a");
    }
  }
}

void AskChoice(std::string_view prompt, int row, int column, std::uint8_t attr,
               const std::bitset<256>& accepted, std::uint8_t& key) {
  FieldScope scope;
  std::string shown(prompt);
  shown += ' ';
  ScreenWrite(shown, row, column, attr);
  const int answerColumn = column + static_cast<int>(prompt.size());
  MoveCursorAbs(answerColumn, row);
  CursorNormal();
  for (;;) {
    const KeyCode code = ReadKeyCode();
    std::uint8_t v = CharOf(code);
    // Keys without a character become 128 or 0 by their scan code, so the accepted set can admit
    // them only as these two groups. Letters are folded, so the set must hold capitals: 'j' is
    // tested as 'J'.
    if (v == 0)
      v = ScanOf(code) >= 128 ? 128 : 0;
    else
      v = UpperAscii(v);
    if (!accepted.test(v)) continue;
    key = v;
    // Only a visible character is echoed; Return and the like leave the cell as it is.
    if (FieldOptions.echoChoice && v >= 32 && v != 128) {
      const char c = static_cast<char>(v);
      ScreenWrite(std::string_view(&c, 1), row, answerColumn, attr);
    }
    return;
  }
}

}  // namespace kurvan::tui
