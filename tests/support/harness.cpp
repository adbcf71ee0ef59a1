/*
 * Feeds tests with scripted keys and lets them examine the text screen, live or as stored copies.
 * Keys queue up in a console and leave it one per successful read, so the program under test sets
 * the pace. A stepping console copies the screen and help topic before it takes each key, and a
 * cell-by-cell comparison checks such a copy against expected text and attributes. The harness
 * must outlive the program's use of its console, because the platform is handed that object's
 * address.
 */
#include "support/harness.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/cp437.h"
#include "platform/exitchain.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "tui/helpcontext.h"

namespace kurvan::testing {

namespace {
// US keyboard scan codes of the printable ASCII characters (unshifted key position).
std::uint8_t ScanOf(unsigned char ch) {
  // Position in a row gives the scan code: 'S' is at index 1 of the third shifted row, so it
  // yields 0x1E + 1 = 0x1F, the same as 's'. Both tables must therefore stay aligned character by
  // character.
  static const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const std::uint8_t first[] = {0x02, 0x10, 0x1E, 0x2C};
  static const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "ZXCVBNM<>?"};
  for (int r = 0; r < 4; ++r) {
    std::string_view plain(rows[r]), shift(shifted[r]);
    if (auto p = plain.find(static_cast<char>(ch)); p != std::string_view::npos) return first[r] + p;
    if (auto p = shift.find(static_cast<char>(ch)); p != std::string_view::npos) return first[r] + p;
  }
  if (ch == ' ') return 0x39;
  if (ch == '\\' || ch == '|') return 0x2B;
  if (ch == 0x94 || ch == 0x99) return 0x27;  // ö Ö
  if (ch == 0x84 || ch == 0x8E) return 0x28;  // ä Ä
  if (ch == 0x81 || ch == 0x9A) return 0x1A;  // ü Ü
  if (ch == 0xE1) return 0x0C;                // ß
  // A character with no key here gets scan code 0, so CharKey returns the bare character code.
  return 0;
}
}  // namespace

KeyCode CharKey(unsigned char ch) { return static_cast<KeyCode>((ScanOf(ch) << 8) | ch); }

void ScriptConsole::Type(std::string_view cp437) {
  for (char c : cp437) keys_.push_back(CharKey(static_cast<unsigned char>(c)));
}

bool ScriptConsole::ReadKey(KeyCode& key, int timeoutMs) {
  if (keys_.empty()) {
    // An empty script is harmless to a mere look, but a wait throws even if its timeout is finite.
    if (timeoutMs == 0) return false;
    throw ScriptExhausted{};
  }
  // Answers are numbered from the first key ever queued, in rising order, so comparing the front
  // is enough. With 2 keys taken and 1 queued, PushAnswer stores 2 - 1 + 2 = 3, which matches once
  // that queued key is gone.
  const bool answer = !answers_.empty() && answers_.front() == taken_;
  if (answer && timeoutMs == 0) return false;
  if (answer) answers_.pop_front();
  key = keys_.front();
  keys_.pop_front();
  ++taken_;
  return true;
}

std::string Snapshot::Text(int row) const {
  std::string text;
  for (int c = 0; c < 80; ++c) text += static_cast<char>(cells[static_cast<std::size_t>(((row - 1) * 80 + c) * 2)]);
  return text;
}

std::uint8_t Snapshot::Attr(int row, int column) const {
  // Each cell is a character byte followed by its attribute: row 2, column 1 has its attribute at
  // (80 + 0) * 2 + 1 = 161.
  return cells[static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2 + 1)];
}

Snapshot TakeSnapshot() {
  const platform::VideoState& v = platform::Video();
  Snapshot s;
  // 4000 bytes are 25 rows of 80 two-byte cells.
  std::copy(v.cells.begin(), v.cells.begin() + 4000, s.cells.begin());
  s.cursorRow = v.cursorRow + 1;
  s.cursorCol = v.cursorCol + 1;
  s.cursorFirst = v.cursorFirst;
  s.cursorLast = v.cursorLast;
  return s;
}

bool SteppingConsole::ReadKey(KeyCode& key, int timeoutMs) {
  if (timeoutMs == 0) return false;
  // Recorded before the read, so the last screen is kept even when the script runs out and throws.
  // Both lists grow together and share one index.
  screens.push_back(TakeSnapshot());
  helpTopics.push_back(tui::HelpContext);
  return ScriptConsole::ReadKey(key, timeoutMs);
}

::testing::AssertionResult CellsMatch(const Snapshot& screen, int top, int left,
                                      const std::vector<std::string>& text,
                                      const std::vector<std::string>& attrs,
                                      const std::map<char, std::uint8_t>& legend) {
  std::string faults;
  for (std::size_t r = 0; r < text.size(); ++r) {
    const int row = top + static_cast<int>(r);
    for (std::size_t c = 0; c < text[r].size(); ++c) {
      const int column = left + static_cast<int>(c);
      const auto have = static_cast<char>(screen.cells[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)]);
      if (have != text[r][c])
        faults += "\n  row " + std::to_string(row) + " column " + std::to_string(column) + ": '" + have +
                  "' instead of '" + text[r][c] + "'";
      // Missing attribute rows or letters, and letters absent from the legend, leave the attribute
      // unchecked; the character is compared regardless.
      if (r >= attrs.size() || c >= attrs[r].size()) continue;
      const auto want = legend.find(attrs[r][c]);
      if (want != legend.end() && screen.Attr(row, column) != want->second)
        faults += "\n  row " + std::to_string(row) + " column " + std::to_string(column) + ": attribute " +
                  std::to_string(screen.Attr(row, column)) + " instead of " + std::to_string(want->second);
    }
  }
  if (faults.empty()) return ::testing::AssertionSuccess();
  std::string dump;
  for (int row = 1; row <= 25; ++row) dump += "\n|" + platform::Cp437ToUtf8(screen.Text(row)) + "|";
  return ::testing::AssertionFailure() << faults << dump;
}

std::uint8_t ScreenChar(int row, int column) {
  return platform::Video().cells[static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2)];
}
std::uint8_t ScreenAttr(int row, int column) {
  return platform::Video().cells[static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2 + 1)];
}
std::string ScreenText(int row) {
  std::string s;
  for (int c = 1; c <= 80; ++c) s.push_back(static_cast<char>(ScreenChar(row, c)));
  return s;
}
std::string ScreenTextUtf8(int row) { return platform::Cp437ToUtf8(ScreenText(row)); }
std::string ScreenDump() {
  std::string out;
  for (int r = 1; r <= 25; ++r) out += ScreenTextUtf8(r) + "\n";
  return out;
}

namespace {
// Each test process registers its instances in a directory of its own, so that tests
// run side by side never see each other's program as already running.
class PrivateRuntimeDir {
 public:
  PrivateRuntimeDir() {
    char tmpl[] = "/tmp/kurvan_run_XXXXXX";
    // mkdtemp fills in the template in place, hence the writable array. On failure dir_ stays
    // empty and the environment is left alone.
    if (mkdtemp(tmpl)) {
      dir_ = tmpl;
      setenv("XDG_RUNTIME_DIR", tmpl, 1);
    }
  }
  ~PrivateRuntimeDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};
}  // namespace

Harness::Harness() {
  // Static, so the first harness creates the directory before starting the machine, and later ones
  // in the process reuse it until exit.
  static PrivateRuntimeDir runtimeDir;
  platform::StartHeadlessMachine(console_);
}

Harness::~Harness() {
  // Detaches console_ before it is destroyed as a member, so the platform keeps no dangling
  // pointer.
  platform::SetConsole(nullptr);
  platform::ClearKeyQueue();
  platform::ClearExitChain();
}

}  // namespace kurvan::testing
