// Set-up of the tests of the exchange commands: the store machine of store_fixture.h
// with the screen, windows, menus, entry fields, messages, name index, record cache and
// calendar initialised; a spy on the keyboard service that notes every message box on
// the screen while the program waits for a key; helpers for typical key sequences and
// for the expected bytes of exchange and index files.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/services/config.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "dos/vectorslots.h"
#include "help/help.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/vectors.h"
#include "store/screens/exchanges.h"
#include "store/extended_memory.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "store_fixture.h"
#include "tui/entry.h"
#include "tui/helpcontext.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::store::test {

using kurvan::testing::CharKey;
using kurvan::testing::ScreenText;
using kurvan::testing::ScreenTextUtf8;
using ScriptConsoleKeys = kurvan::testing::ScriptConsole;

// The first line of every message, as the box shows it (UTF-8).
inline const char* MessageStart(int n) {
  static const char* starts[] = {"",
                                 "Sie haben einen nicht vorhandenen",
                                 "Sie haben einen existierenden",
                                 "Sie müßen vorher eine Börse laden",
                                 "Sie haben leider zu wenig Platz",
                                 "Diese Börse ist leer",
                                 "Bitte Schalten Sie Ihren Drucker",
                                 "Sie haben einen existierenden",
                                 "Sie haben leider keine oder",
                                 "Wenn Sie für eine Börse ein neues Jahr",
                                 "Sie können nicht zwei gleiche Börsen",
                                 "KURVAN erkennt nur Börsen aus den",
                                 "Die Hilfedatei wurde nicht gefunden."};
  return starts[n];
}

// Message numbers seen on the screen, in order, one entry per box.
inline std::vector<int>* g_messages = nullptr;
inline int g_lastMessageContext = 0;
// When set: the screen (25 rows, code page 437) at every wait for a key.
inline std::vector<std::vector<std::string>>* g_screens = nullptr;

// Every key the program waits for: while a message box is up (help topic 19 + n), its
// number is noted once.
inline void MessageSpy(platform::Regs& r) {
  if (g_messages && (r.ah() == 0 || r.ah() == 0x10)) {
    const int context = tui::HelpContext;
    if (context >= 20 && context <= 31 && context != g_lastMessageContext) {
      const int n = context - 19;
      const std::string text = ScreenTextUtf8(17);
      if (text.find(MessageStart(n)) != std::string::npos) g_messages->push_back(n);
    }
    g_lastMessageContext = context;
  }
  if (g_screens && (r.ah() == 0 || r.ah() == 0x10)) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(ScreenText(row));
    g_screens->push_back(std::move(rows));
  }
  platform::BiosKeyboardService(r);
}

inline std::int64_t g_freeBytes = 0;
inline std::int64_t FakeDiskFree(const std::string&) { return g_freeBytes; }

class CommandTest : public StoreTest {
 protected:
  CommandTest() {
    tui::InitScreen();
    tui::InitWindows();
    tui::InitPickList();
    tui::InitEntryFields();
    tui::InitMenus();
    dos::InitVectorSlots();
    help::InitHelp();
    app::Config = app::kConfigDefaults;
    app::OwnerText = "Test";
    app::InitMessages();
    InitNameIndex();
    InitExtendedMemory();
    InitRecordCache();
    calendar::CurrentYear = 2024;
    calendar::BuildCalendar(2024);
    tui::HelpContext = 2;
    g_messages = &messages_;
    g_lastMessageContext = 0;
    platform::SetVector(0x16, &MessageSpy);
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  ~CommandTest() override {
    g_messages = nullptr;
    g_screens = nullptr;
    DiskFreeOf = &platform::dos::DiskFree;
    std::filesystem::current_path(cwd_);
    platform::SetHeapSoftFail(false);
  }

  std::vector<int> messages_;
  std::filesystem::path cwd_;

 public:
  ScriptConsoleKeys& keys() { return harness_.console(); }
  // Keys of the year dialog (Return keeps the year shown; a text replaces it).
  void Year(const std::string& text = "") {
    if (!text.empty()) keys().Type(text);
    keys().Push(tui::KeyEnter);
  }
  // A name typed into the file picker's name field, ended with Return.
  void PickName(const std::string& name) {
    keys().Type(name);
    keys().Push(tui::KeyEnter);
  }
  // One stock in " Börse erzeugen ": name, kind (position 1..9 in "Art"), answer.
  void Stock(const std::string& name, int kindPosition, char answer = 'j') {
    keys().Type(name);
    keys().Push(tui::KeyEnter);
    for (int i = 1; i < kindPosition; ++i) keys().Push(tui::KeyDown);
    keys().Push({tui::KeyEnter, CharKey(static_cast<unsigned char>(answer))});
  }
  // Ends the stock entry: empty name, then "J" to the exit question.
  void EndStocks() { keys().Push({tui::KeyEnter, CharKey('j')}); }
  // Picks entry `position` (1-based, alphabetical) in the stock picker.
  void Pick(int position) {
    for (int i = 1; i < position; ++i) keys().Push(tui::KeyDown);
    keys().Push(tui::KeyEnter);
  }
  void ClearMessages() {
    messages_.clear();
    g_lastMessageContext = 0;
  }
  // The disk as the room tests see it.
  void FreeBytes(std::int64_t bytes) {
    g_freeBytes = bytes;
    DiskFreeOf = &FakeDiskFree;
  }
  void AllKeysUsed() { EXPECT_EQ(keys().KeysLeft(), 0u) << kurvan::testing::ScreenDump(); }

  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A record as the program writes a new stock: name, kind, every price 0.
inline StockRecord NewStock(const std::string& name, int kind) {
  StockRecord r;
  r.SetName(name);
  r.kind = static_cast<std::uint16_t>(kind);
  return r;
}

// The bytes of an index file: one 28-byte record per (name, stock index), bucket by
// bucket, within a bucket in the given order.
inline std::vector<std::uint8_t> IndexBytes(const std::vector<std::pair<std::string, int>>& entries,
                                            const std::string& yearCode) {
  std::vector<std::uint8_t> out;
  for (int bucket = 0; bucket < 256; ++bucket)
    for (const auto& [name, index] : entries) {
      if (NameHash(name) != bucket) continue;
      std::uint8_t rec[28] = {};
      rec[0] = static_cast<std::uint8_t>(bucket);
      rec[1] = static_cast<std::uint8_t>(yearCode.size());
      std::copy(yearCode.begin(), yearCode.end(), rec + 2);
      rec[5] = static_cast<std::uint8_t>(index & 0xFF);
      rec[6] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
      rec[7] = static_cast<std::uint8_t>(name.size());
      std::copy(name.begin(), name.end(), rec + 8);
      out.insert(out.end(), rec, rec + 28);
    }
  return out;
}

}  // namespace kurvan::store::test
