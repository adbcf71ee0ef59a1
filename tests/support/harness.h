// Headless test harness: a console driven by a script of key codes, with the screen's
// cells open for inspection. A wait for a key with the script used up throws
// ScriptExhausted, so a test fails instead of hanging.
#pragma once
#include <array>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"

namespace kurvan::testing {

using platform::KeyCode;

struct ScriptExhausted {};

class ScriptConsole : public platform::Console {
 public:
  void Push(KeyCode key) { keys_.push_back(key); }
  void Push(std::initializer_list<KeyCode> keys) { keys_.insert(keys_.end(), keys); }
  // A key typed only once the program waits for it (the answer to a box that empties
  // the keyboard first): a look at the keyboard does not see it.
  void PushAnswer(KeyCode key) {
    keys_.push_back(key);
    answers_.push_back(keys_.size() - 1 + taken_);
  }
  // Types the code page 437 text as plain character keys.
  void Type(std::string_view cp437);
  std::size_t KeysLeft() const { return keys_.size(); }
  int Bells() const { return bells_; }
  int Presents() const { return presents_; }
  int Suspends() const { return suspends_; }

  void Present(const platform::VideoState&) override { ++presents_; }
  bool ReadKey(KeyCode& key, int timeoutMs) override;
  void Bell() override { ++bells_; }
  void Suspend() override { ++suspends_; }
  void Resume() override {}
  void Shutdown() override {}

 private:
  std::deque<KeyCode> keys_;
  std::deque<std::size_t> answers_;  // numbers of the answer keys, counted from the first key
  std::size_t taken_ = 0;            // keys read so far
  int bells_ = 0, presents_ = 0, suspends_ = 0;
};

// The key code of a typed character (letters and digits carry their US scan codes).
KeyCode CharKey(unsigned char ch);

// The screen as it stood at one moment: cells and cursor, 1-based like the program.
struct Snapshot {
  std::array<std::uint8_t, 4000> cells{};
  int cursorRow = 0, cursorCol = 0;
  std::uint8_t cursorFirst = 0, cursorLast = 0;
  std::string Text(int row) const;  // code page 437
  std::uint8_t Attr(int row, int column) const;
  bool CursorHidden() const { return (cursorFirst & 0x20) != 0; }
};
Snapshot TakeSnapshot();

// Hands out one key per wait (none to a look without waiting) and keeps the screen and
// the help topic of every wait.
class SteppingConsole : public ScriptConsole {
 public:
  bool ReadKey(KeyCode& key, int timeoutMs) override;
  std::vector<Snapshot> screens;
  std::vector<std::uint16_t> helpTopics;
};

// Compares the rectangle whose top-left cell is (top, left) with the expected rows of
// text (code page 437) and rows of attribute letters, each letter looked up in legend.
// Every differing cell is named.
::testing::AssertionResult CellsMatch(const Snapshot& screen, int top, int left,
                                      const std::vector<std::string>& text,
                                      const std::vector<std::string>& attrs,
                                      const std::map<char, std::uint8_t>& legend);

// Screen inspection, 1-based like the program.
std::string ScreenText(int row);                       // the 80 characters of a row
std::string ScreenTextUtf8(int row);                   // the same, as UTF-8 (for messages)
std::uint8_t ScreenAttr(int row, int column);
std::uint8_t ScreenChar(int row, int column);
// The whole screen as 25 UTF-8 lines (failure messages).
std::string ScreenDump();

// Sets up a clean machine for one test: video, vectors, key queue, heap, exit chain,
// waits off, a fresh ScriptConsole installed. Puts the silent console back at the end.
class Harness {
 public:
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  ScriptConsole& console() { return console_; }

 private:
  ScriptConsole console_;
};

}  // namespace kurvan::testing
