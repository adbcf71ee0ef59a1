#include "support/harness.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/cp437.h"
#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/vectors.h"
#include "platform/video.h"

namespace kurvan::testing {

namespace {
// US keyboard scan codes of the printable ASCII characters (unshifted key position).
std::uint8_t ScanOf(unsigned char ch) {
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
  return 0;
}
}  // namespace

KeyCode CharKey(unsigned char ch) { return static_cast<KeyCode>((ScanOf(ch) << 8) | ch); }

void ScriptConsole::Type(std::string_view cp437) {
  for (char c : cp437) keys_.push_back(CharKey(static_cast<unsigned char>(c)));
}

bool ScriptConsole::ReadKey(KeyCode& key, int timeoutMs) {
  if (keys_.empty()) {
    if (timeoutMs == 0) return false;
    throw ScriptExhausted{};
  }
  key = keys_.front();
  keys_.pop_front();
  return true;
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
    if (mkdtemp(tmpl)) {
      dir_ = tmpl;
      setenv("XDG_RUNTIME_DIR", tmpl, 1);
    }
  }
  ~PrivateRuntimeDir() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};
}  // namespace

Harness::Harness() {
  static PrivateRuntimeDir runtimeDir;
  platform::ClearExitChain();
  platform::InitHeap();
  platform::InitVideo();
  platform::ResetVectors();
  platform::ClearKeyQueue();
  platform::SetWaitsEnabled(false);
  platform::SetConsole(&console_);
}

Harness::~Harness() {
  platform::SetConsole(nullptr);
  platform::ClearKeyQueue();
  platform::ClearExitChain();
}

}  // namespace kurvan::testing
