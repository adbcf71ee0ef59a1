/*
 * Drives the field editors EditLine, EditReal and AskChoice with scripted keys and checks the text
 * or value they give back, the escaped flag, the screen and the cursor. The keys are queued before
 * the call, because the editor takes them from the console until one ends the edit. The tests
 * share the global FieldOptions, which InitEntryFields sets up again before a test or table case
 * changes it. Tests that look at the state between two keys install a SteppingConsole and give the
 * console back to the harness at their end, since the local one dies with the test.
 */
#include "tui/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/video.h"
#include "support/harness.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::tui {
namespace {

using testing::ScreenAttr;
using testing::ScreenText;

// Hands out one key per wait and keeps what the screen and cursor showed at each wait.
class SteppingConsole : public testing::ScriptConsole {
 public:
  // rows counts from 0 while the screen counts from 1: rows[3] is screen row 4, and substr(19, n)
  // on it starts at column 20.
  struct Seen {
    std::vector<std::string> rows;
    int cursorRow, cursorCol;  // 1-based
    std::uint8_t cursorFirst;
  };
  bool ReadKey(KeyCode& key, int timeoutMs) override {
    // A zero timeout merely asks whether a key is there. It gets no key and leaves no record, so
    // seen has one entry per real wait and can be indexed by key.
    if (timeoutMs == 0) return false;
    Seen s;
    for (int r = 1; r <= 25; ++r) s.rows.push_back(ScreenText(r));
    s.cursorRow = platform::Video().cursorRow + 1;
    s.cursorCol = platform::Video().cursorCol + 1;
    s.cursorFirst = platform::Video().cursorFirst;
    // Recorded before the key is handed out: seen[0] is the field as first drawn, and seen[i]
    // shows the effect of the first i keys.
    seen.push_back(s);
    return ScriptConsole::ReadKey(key, timeoutMs);
  }
  std::vector<Seen> seen;
};

// The high byte is the scan code and the low byte the character: 0x1E01 is Ctrl+A, character 1, on
// the same key as the plain a, 0x1E61.
constexpr KeyCode kCtrlA = 0x1E01, kCtrlD = 0x2004, kCtrlF = 0x2106, kCtrlG = 0x2207,
                  kCtrlP = 0x1910, kCtrlQ = 0x1011, kCtrlR = 0x1312, kCtrlS = 0x1F13,
                  kCtrlT = 0x1414, kCtrlX = 0x2D18, kCtrlY = 0x1519, kCtrlBackspace = 0x0E7F,
                  kCtrlBreak = 0x0000;

// Three different attributes let ScreenAttr tell which part drew a cell. kPrompt equals the 0x07
// expected of untouched cells, so that value alone does not prove that a prompt was drawn.
constexpr std::uint8_t kPrompt = 0x07, kField = 0x6E, kControl = 0x0E;

std::vector<KeyCode> Typed(std::string_view s) {
  std::vector<KeyCode> keys;
  // Without the cast a character above 127 would be negative where char is signed.
  for (char c : s) keys.push_back(testing::CharKey(static_cast<unsigned char>(c)));
  return keys;
}

// Joins key lists for the tables. The left list is a copy that grows and the right one stays as it
// is, so a shared tail such as kThenValid can end several cases.
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class EntryTest : public ::testing::Test {
 protected:
  // Screen, windows and FieldOptions are global, so what one test drew or switched would otherwise
  // reach the next.
  void SetUp() override {
    InitScreen();
    InitWindows();
    InitEntryFields();
  }
  // Queues on the harness's console, so it serves the tests that leave that console installed; the
  // others push to their own.
  void Push(const std::vector<KeyCode>& keys) {
    for (KeyCode k : keys) h.console().Push(k);
  }
  testing::Harness h;
};

TEST_F(EntryTest, EditingCommands) {
  struct Case {
    const char* name;
    std::string initial;
    int maxLength;
    // True starts the edit in insert mode, false in overwrite mode.
    bool insertAtStart;
    std::vector<KeyCode> keys;
    const char* typed;  // typed after the keys; Return ends the edit
    std::string want;
  };
  // The cursor starts behind the text. A character typed first replaces the whole text; a movement
  // key typed first prevents that. In the full overwrite case End and Left put the cursor on the e
  // of abcde, x replaces it and y finds no position left: abcdx. In the case of two word jumps
  // Left goes to d, the first jump to c and the second to a, so X lands in front.
  const Case cases[] = {
      {"a typed first key replaces the text", "12,50", 10, true, {}, "7", "7"},
      {"Home first keeps the text and inserts", "12,50", 10, true, {KeyHome}, "7", "712,50"},
      {"overwrite at the last position of a full field", "abcde", 5, false,
       {KeyEnd, KeyLeft}, "xy", "abcdx"},
      {"insert mode ignores characters in a full field", "abcde", 5, true,
       {KeyHome}, "x", "abcde"},
      {"overwrite past the end appends", "ab", 5, false, {KeyEnd}, "cd", "abcd"},
      {"Backspace at position 1 does nothing", "abc", 10, true, {KeyHome, KeyBackspace}, "", "abc"},
      {"Backspace and Ctrl+Backspace delete leftwards", "abcd", 10, true,
       {KeyBackspace, kCtrlBackspace}, "", "ab"},
      {"Del after the last character does nothing", "abc", 10, true, {KeyDel}, "", "abc"},
      {"Del and Ctrl+G delete at the cursor", "abcd", 10, true, {KeyHome, KeyDel, kCtrlG}, "", "cd"},
      {"Ctrl+S, Ctrl+D move like the cursor keys", "abcd", 10, true,
       {kCtrlS, kCtrlS, kCtrlS, kCtrlD}, "X", "abXcd"},
      {"word left lands on the word's first character", "ab  cd", 10, true,
       {KeyLeft, kCtrlA}, "X", "ab  Xcd"},
      {"word left twice reaches the first word", "ab  cd", 10, true,
       {KeyLeft, KeyCtrlLeft, KeyCtrlLeft}, "X", "Xab  cd"},
      {"word left from behind trailing blanks", "ab  ", 10, true, {kCtrlA}, "X", "Xab"},
      {"word right skips the word and the blanks", "ab  cd ef", 12, true,
       {KeyHome, kCtrlF}, "X", "ab  Xcd ef"},
      {"word right at the end stays", "ab", 10, true, {KeyCtrlRight}, "X", "abX"},
      {"Ctrl+T deletes the word and its blanks", "ab  cd", 10, true, {KeyHome, kCtrlT}, "", "cd"},
      {"Ctrl+T on a blank deletes only the blanks", "ab  cd", 10, true,
       {KeyHome, KeyRight, KeyRight, kCtrlT}, "", "abcd"},
      {"Ctrl+End cuts the text at the cursor", "abcdef", 10, true,
       {KeyHome, KeyRight, KeyRight, KeyCtrlEnd}, "", "ab"},
      {"Ctrl+Q Y cuts the text at the cursor", "abcdef", 10, true,
       {KeyHome, KeyRight, kCtrlQ, 0x1579}, "", "a"},
      {"Ctrl+Home deletes before the cursor", "abcdef", 10, true,
       {KeyLeft, KeyLeft, KeyCtrlHome}, "", "ef"},
      {"Ctrl+Y empties the field", "abc", 10, true, {kCtrlY}, "z", "z"},
      {"Ctrl+X empties the field", "abc", 10, true, {KeyHome, kCtrlX}, "", ""},
      {"Ctrl+R restores the text", "abc", 10, true, {kCtrlY, kCtrlR}, "", "abc"},
      {"Ctrl+Q L restores the text", "abc", 10, true, {kCtrlX, kCtrlQ, 0x264C}, "", "abc"},
      {"Ctrl+Q S goes home", "abc", 10, true, {kCtrlQ, 0x1F73}, "X", "Xabc"},
      {"Ctrl+Q Ctrl+S goes home", "abc", 10, true, {kCtrlQ, kCtrlS}, "X", "Xabc"},
      {"Ctrl+Q D goes to the end", "abc", 10, true, {KeyHome, kCtrlQ, 0x2064}, "X", "abcX"},
      {"Ctrl+Q with another key does nothing", "abc", 10, true,
       {KeyHome, kCtrlQ, 0x1071}, "X", "Xabc"},
      {"Ins switches to overwrite", "abc", 10, true, {KeyHome, KeyIns}, "X", "Xbc"},
      {"the text is cut to the maximum", "abcdefgh", 5, true, {}, "", "abcde"},
      {"keys without a command are ignored", "abc", 10, true, {KeyF1, KeyTab, KeyUp}, "", "abc"},
      {"blanks are trimmed from the result", "  ab  ", 10, true, {}, "", "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's options before this case sets its own mode.
    InitEntryFields();
    FieldOptions.insertAtStart = c.insertAtStart;
    Push(c.keys);
    h.console().Type(c.typed);
    h.console().Push(KeyEnter);
    std::string text = c.initial;
    // Starts as the opposite of the expected result, so the check fails unless EditLine writes the
    // flag.
    bool escaped = true;
    EditLine("Name: ", 5, 3, c.maxLength, kPrompt, kField, kControl, escaped, text);
    EXPECT_FALSE(escaped);
    EXPECT_EQ(text, c.want);
    // An empty queue shows that the edit ran up to the Return pushed last; a leftover key would
    // also spill into the next case.
    EXPECT_EQ(h.console().KeysLeft(), 0u);
  }
}

TEST_F(EntryTest, OptionsChangeTheStart) {
  // The cursor now starts on the first character: Right moves it from b to c, and a goes in
  // between, giving bac.
  FieldOptions.cursorAtEnd = false;
  Push({KeyRight, 0x1E61, KeyEnter});  // Right first: no replace
  std::string text = "bc";
  bool escaped = false;
  EditLine("", 5, 3, 10, kPrompt, kField, kControl, escaped, text);
  EXPECT_EQ(text, "bac");

  FieldOptions.replaceOnFirstKey = false;
  FieldOptions.trimResult = false;
  Push(Typed("x ") + std::vector<KeyCode>{KeyEnter});
  text = " ab";
  // cursorAtEnd is still false and the first key no longer replaces, so the typed x and blank go
  // in front of the blank that was there: two blanks in the result.
  EditLine("", 5, 3, 10, kPrompt, kField, kControl, escaped, text);
  EXPECT_EQ(text, "x  ab");
}

TEST_F(EntryTest, EscapeGivesTheTextBackUntouched) {
  for (KeyCode esc : {KeyEsc, kCtrlBreak}) {
    Push(Typed("neu") + std::vector<KeyCode>{esc});
    // Longer than the field's 10 characters and with blanks at both ends, so cutting or trimming
    // the caller's text would show after the escape.
    std::string text = "  alt text that is longer than the field  ";
    const std::string before = text;
    bool escaped = false;
    EditLine("", 5, 3, 10, kPrompt, kField, kControl, escaped, text);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(text, before);
    EXPECT_EQ(ScreenText(5).substr(2, 10), before.substr(0, 10));  // shown again
  }
}

TEST_F(EntryTest, FieldIsDrawnAfterThePromptInItsColours) {
  Push({KeyEnter});
  std::string text = "abc";
  bool escaped = false;
  EditLine("Pfad: ", 7, 4, 6, kPrompt, kField, kControl, escaped, text);
  // The prompt takes columns 4 to 9 and the field of 6 columns 10 to 15, which makes column 16 the
  // first one outside.
  EXPECT_EQ(ScreenText(7).substr(3, 12), "Pfad: abc   ");
  EXPECT_EQ(ScreenAttr(7, 4), kPrompt);
  EXPECT_EQ(ScreenAttr(7, 10), kField);
  EXPECT_EQ(ScreenAttr(7, 15), kField);  // the whole field, blanks included
  EXPECT_EQ(ScreenAttr(7, 16), 0x07);
}

TEST_F(EntryTest, CtrlPStoresControlCharactersAndShowsThemAsLetters) {
  SteppingConsole console;
  platform::SetConsole(&console);
  // Five keys make five waits: seen[1] is the wait for the literal after the first Ctrl+P, seen[2]
  // the wait after Ctrl+A was stored. The Esc after the second Ctrl+P is stored too and does not
  // end the edit.
  console.Push({kCtrlP, kCtrlA, kCtrlP, KeyEsc, KeyEnter});
  std::string text;
  bool escaped = false;
  EditLine("", 5, 3, 10, kPrompt, kField, kControl, escaped, text);
  EXPECT_EQ(text, std::string("\x01\x1b", 2));
  // Control characters are shown 64 higher: 1 appears as A (65) and 27 as [ (91). The control
  // colour is what sets them apart from a typed A or [.
  EXPECT_EQ(ScreenText(5).substr(2, 3), "A[ ");
  EXPECT_EQ(ScreenAttr(5, 3), kControl);
  EXPECT_EQ(ScreenAttr(5, 4), kControl);
  EXPECT_EQ(ScreenAttr(5, 5), kField);
  // The block cursor while the literal key is awaited, the insert cursor otherwise.
  ASSERT_EQ(console.seen.size(), 5u);
  EXPECT_EQ(console.seen[1].cursorFirst, 0);
  EXPECT_EQ(console.seen[2].cursorFirst, 5);

  // With equal field and control colours Ctrl+P does nothing: Ctrl+Y then clears.
  console.Push({kCtrlP, kCtrlY, KeyEnter});
  text = "abc";
  EditLine("", 5, 3, 10, kPrompt, kField, kField, escaped, text);
  // Had Ctrl+P still taken the next key literally, Ctrl+Y would have been stored as a character
  // instead of emptying the field.
  EXPECT_EQ(text, "");
  platform::SetConsole(&h.console());
}

TEST_F(EntryTest, LongFieldScrollsWithinItsVisibleWidth) {
  SteppingConsole console;
  platform::SetConsole(&console);
  FieldOptions.visibleWidth = 22;
  const std::string typed = "abcdefghijklmnopqrstuvw";  // 23 characters
  for (KeyCode k : Typed(typed)) console.Push(k);
  console.Push({KeyEnter});
  std::string text;
  bool escaped = false;
  EditLine("Pfad: ", 4, 2, 128, kPrompt, kField, kControl, escaped, text);
  EXPECT_EQ(text, typed);
  const auto& last = console.seen.back();
  // One character more than the 22 visible ones scrolls the text by one, so b to w are shown and a
  // is hidden. The prompt takes columns 2 to 7 and the field 8 to 29; the cursor waits at 30,
  // where the extra blank is checked.
  EXPECT_EQ(last.rows[3].substr(1, 6 + 22 + 1), "Pfad: " + typed.substr(1, 22) + " ");
  EXPECT_EQ(last.cursorCol, 2 + 6 + 22);  // the cell just after the field
  EXPECT_EQ(last.cursorRow, 4);

  // Home scrolls back; Backspace at the end of a scrolled text scrolls one back too.
  console.Push({KeyHome, KeyEnd, KeyBackspace, KeyEnter});
  text = typed;
  EditLine("Pfad: ", 4, 2, 128, kPrompt, kField, kControl, escaped, text);
  // seen still holds the waits of the first edit, so this run's four are counted from the end: the
  // third from last follows Home, the last follows Backspace.
  EXPECT_EQ(console.seen[console.seen.size() - 3].rows[3].substr(7, 22), typed.substr(0, 22));
  EXPECT_EQ(console.seen.back().rows[3].substr(7, 22), typed.substr(0, 22));
  EXPECT_EQ(text, typed.substr(0, 22));
  EXPECT_EQ(ScreenAttr(4, 8 + 22), 0x07);  // nothing drawn beyond the visible width
  platform::SetConsole(&h.console());
}

TEST_F(EntryTest, CursorAndBreakSwitchAreRestored) {
  SteppingConsole console;
  platform::SetConsole(&console);
  BreakCheck = true;
  // Column first, unlike EditLine, which takes the row before the column. The place lies far from
  // the field, so a cursor left behind by the edit would be noticed.
  MoveCursorAbs(70, 20);
  CursorNormal();
  const auto shape = CursorFirstLine();
  console.Push({KeyIns, KeyEnter});
  std::string text = "ab";
  bool escaped = false;
  EditLine("", 5, 3, 10, kPrompt, kField, kControl, escaped, text);
  EXPECT_EQ(console.seen[0].cursorFirst, 5);  // insert shape
  EXPECT_EQ(console.seen[1].cursorFirst, 6);  // overwrite shape after Ins
  EXPECT_EQ(console.seen[0].cursorCol, 5);    // after the text
  EXPECT_TRUE(BreakCheck);
  EXPECT_EQ(CursorColAbs(), 70);
  EXPECT_EQ(CursorRowAbs(), 20);
  EXPECT_EQ(CursorFirstLine(), shape);
  platform::SetConsole(&h.console());
}

TEST_F(EntryTest, RealFieldValidatesAndRepeats) {
  struct Case {
    const char* name;
    double value;
    // Both zero means no range. A minimum alone is still a range that ends at 0, so 0.01 with
    // maximum 0 rejects 5.
    double minimum, maximum;
    std::vector<KeyCode> keys;
    double want;
    bool escaped;
    int bells;
  };
  // The leading Return submits the bad entry typed before it, which is refused with one bell.
  // Ctrl+Y then empties the field, and 12,5 with Return ends the edit at 12.5.
  const std::vector<KeyCode> kThenValid = {KeyEnter, kCtrlY, 0x0231, 0x0332, 0x332C, 0x0635, KeyEnter};
  const Case cases[] = {
      {"within the range", 1, 0.01, 1000, Typed("12,5") + std::vector<KeyCode>{KeyEnter}, 12.5, false, 0},
      {"zero is below the minimum", 1, 0.01, 1000, Typed("0") + kThenValid, 12.5, false, 1},
      {"above the maximum", 1, 0.01, 1000, Typed("1000,5") + kThenValid, 12.5, false, 1},
      {"the maximum itself", 1, 0.01, 1000, Typed("1000") + std::vector<KeyCode>{KeyEnter}, 1000, false, 0},
      {"minimum without maximum rejects positives", 1, 0.01, 0,
       Typed("5") + std::vector<KeyCode>{KeyEnter, KeyEsc}, 1, true, 1},
      {"no range accepts negatives", 1, 0, 0, Typed("-3,5") + std::vector<KeyCode>{KeyEnter}, -3.5, false, 0},
      {"a decimal point works too", 1, 0, 0, Typed("2.25") + std::vector<KeyCode>{KeyEnter}, 2.25, false, 0},
      {"only the first comma is a point", 1, 0, 0, Typed("1,2,3") + kThenValid, 12.5, false, 1},
      {"letters are no number", 1, 0, 0, Typed("12a") + kThenValid, 12.5, false, 1},
      {"an empty field is no number", 7, 0, 0, std::vector<KeyCode>{kCtrlY} + kThenValid, 12.5, false, 1},
      {"escape keeps the value", 7.5, 0, 0, Typed("99") + std::vector<KeyCode>{KeyEsc}, 7.5, true, 0},
      {"Enter at once keeps the value", 12.5, 0.01, 1000, {KeyEnter}, 12.5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per case, so that the bells and keys counted below belong to this case alone.
    testing::Harness fresh;
    InitScreen();
    InitEntryFields();
    for (KeyCode k : c.keys) fresh.console().Push(k);
    double value = c.value;
    // Preset to the wrong answer, so EditReal has to set it whichever way the edit ends.
    bool escaped = !c.escaped;
    EditReal("", 10, 20, 10, kPrompt, kField, 2, c.minimum, c.maximum, escaped, value);
    EXPECT_DOUBLE_EQ(value, c.want);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(fresh.console().Bells(), c.bells);
    EXPECT_EQ(fresh.console().KeysLeft(), 0u);
    EXPECT_TRUE(FieldOptions.trimResult);
  }
}

TEST_F(EntryTest, RealFieldShowsCommaAndPointOnEscape) {
  SteppingConsole console;
  platform::SetConsole(&console);
  FieldOptions.trimResult = false;  // forced on for the run, put back afterwards
  console.Push({KeyEsc});
  double value = 12.5;
  bool escaped = false;
  EditReal("Kurs: ", 10, 20, 10, kPrompt, kField, 2, 0.01, 1000, escaped, value);
  // The 6 characters of the prompt and the 10 of the field make 16. While editing the number has a
  // comma; the field left on the screen after Esc has a point.
  EXPECT_EQ(console.seen[0].rows[9].substr(19, 16), "Kurs: 12,50     ");
  EXPECT_EQ(ScreenText(10).substr(19, 16), "Kurs: 12.50     ");
  EXPECT_EQ(ScreenAttr(10, 26), kField);
  EXPECT_FALSE(FieldOptions.trimResult);
  EXPECT_EQ(value, 12.5);
  platform::SetConsole(&h.console());
}

TEST_F(EntryTest, RealFieldComplainsInWordsWhenThereIsRoom) {
  SteppingConsole console;
  platform::SetConsole(&console);
  // Prompt 6 + width 26 + 1 = 33: the written complaint.
  for (KeyCode k : Typed("1,2,3")) console.Push(k);
  // The five typed characters and Return use seen[0] to seen[5]. seen[6] is the wait that F1
  // answers, with the complaint on the screen, and seen[7] is the field again. End and two
  // Backspaces turn 1.2,3 into 1.2, which is accepted.
  console.Push({KeyEnter, KeyF1, KeyEnd, KeyBackspace, KeyBackspace, KeyEnter});
  double value = 0;
  bool escaped = false;
  EditReal("Kurs: ", 10, 20, 26, kPrompt, kField, 2, 0, 0, escaped, value);
  // The key after the complaint is dropped (F1), then the edit goes on from "1.2,3".
  const auto& complaint = console.seen[6].rows[9];
  // The complaint is 33 characters long, just as much as prompt, field and one more cell, so it
  // covers the field exactly.
  EXPECT_EQ(complaint.substr(19, 33), "Invalid number. Press any key... ");
  EXPECT_EQ(console.seen[7].rows[9].substr(25, 6), "1.2,3 ");
  EXPECT_EQ(value, 1.2);
  EXPECT_FALSE(escaped);
  EXPECT_EQ(console.Bells(), 0);

  // Prompt 9 + width 10 + 1 = 20: only a beep.
  console.Push({0x1E61, KeyEnter, KeyEsc});
  // The typed a replaces the 1.2 left from the first edit and is refused. The count of 1 belongs
  // to this edit, as the written complaint rang no bell.
  EditReal("Betrag : ", 12, 20, 10, kPrompt, kField, 2, 0, 0, escaped, value);
  EXPECT_EQ(console.Bells(), 1);
  EXPECT_TRUE(escaped);
  EXPECT_EQ(ScreenText(12).find("Invalid"), std::string::npos);
  platform::SetConsole(&h.console());
}

TEST_F(EntryTest, RealFieldTextAndConversion) {
  EXPECT_EQ(RealFieldText(12.5, 2), "12,50");
  EXPECT_EQ(RealFieldText(-0.125, 1), "-0,1");
  EXPECT_EQ(RealFieldText(7, 0), "7");
  struct Case {
    const char* text;
    bool ok;
    double want;
  };
  // The whole text must be a number: the blank in "12 " and the bare exponent in "1e" make it
  // fail. Hexadecimal and inf are refused, and so is 1e39, though a double could hold it, while
  // the tiny 1e-50 is accepted.
  const Case cases[] = {
      {"12.5", true, 12.5}, {"-3", true, -3},  {"+4.", true, 4},     {".5", true, 0.5},
      {"1e3", true, 1000},  {"", false, 0},    {"-", false, 0},      {".", false, 0},
      {"1.2.3", false, 0},  {"1e", false, 0},  {"12 ", false, 0},    {"1e39", false, 0},
      {"0x10", false, 0},   {"inf", false, 0}, {"1e-50", true, 1e-50},
  };
  for (const Case& c : cases) {
    double v = -1;
    EXPECT_EQ(ConvertReal(c.text, v), c.ok) << c.text;
    // For a refused text the value is not compared, so nothing here fixes what ConvertReal leaves
    // in v.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.want) << c.text;
    }
  }
}

TEST_F(EntryTest, AskChoiceTakesOnlyKeysOfTheSet) {
  // The set is indexed by the byte that comes back in key, so it holds upper-case letters and 13
  // for Return.
  std::bitset<256> jn;
  jn.set(13);
  jn.set('J');
  jn.set('N');
  Push({KeyF1, 0x2D78, 0x246A});  // F1 and x are ignored, j is J
  std::uint8_t key = 0;
  AskChoice("Abspeichern (J/N) ?", 11, 10, 0x6E, jn, key);
  EXPECT_EQ(key, 'J');
  EXPECT_EQ(ScreenText(11).substr(9, 21), "Abspeichern (J/N) ?  ");

  // The accepted key is now shown behind the prompt in the upper-case form that is returned: n
  // appears as N.
  FieldOptions.echoChoice = true;
  Push({0x316E});
  AskChoice("Weiter ?", 12, 10, 0x6E, jn, key);
  EXPECT_EQ(key, 'N');
  EXPECT_EQ(ScreenText(12).substr(9, 10), "Weiter ?N ");
  Push({KeyEnter});
  // Return is accepted as well but leaves a blank where the letter would be echoed.
  AskChoice("Weiter ?", 13, 10, 0x6E, jn, key);
  EXPECT_EQ(key, 13);
  EXPECT_EQ(ScreenText(13).substr(9, 10), "Weiter ?  ");

  // Bit 128 lets in 0x8500, a key without a character; F1 has none either but is still ignored.
  std::bitset<256> special;
  special.set(128);
  Push({0x1E61, KeyF1, 0x8500});  // a and F1 are not in the set; F11 has scan code 0x85
  AskChoice("", 14, 10, 0x6E, special, key);
  EXPECT_EQ(key, 128);
  EXPECT_EQ(h.console().KeysLeft(), 0u);
}

}  // namespace
}  // namespace kurvan::tui
