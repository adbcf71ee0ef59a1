// Shared set-up of the tests of the price and analysis screens: the command fixture with
// a small exchange of 2024 whose stocks are known by name, a console that hands out one
// key per wait and keeps the screen of every wait, and helpers to spell a window's rows.
#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../store/command_fixture.h"
#include "calendar/calendar.h"
#include "platform/exitchain.h"
#include "store/exchange_file.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "support/harness.h"

namespace kurvan::store::test {

// Distinct colours, so that every attribute the screens use can be told apart.
inline constexpr std::uint8_t kPromptColour = 0x02;     // byte 12
inline constexpr std::uint8_t kQuietColour = 0x03;      // byte 13
inline constexpr std::uint8_t kHighlightColour = 0x05;  // byte 14
inline constexpr std::uint8_t kListColour = 0x4F;       // byte 15
inline constexpr std::uint8_t kWindowColour = 0x0E;     // bytes 19 to 21
inline const std::map<char, std::uint8_t> kColourLetters = {
    {'p', kPromptColour}, {'q', kQuietColour}, {'h', kHighlightColour}, {'l', kListColour},
    {'w', kWindowColour}, {'0', 0x00}};

// A row of width cells: fill, with each piece put at its 1-based column.
inline std::string Row(std::initializer_list<std::pair<int, std::string>> pieces, char fill = ' ',
                       int width = 76) {
  std::string row(static_cast<std::size_t>(width), fill);
  for (const auto& [column, text] : pieces) row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}
inline std::string Cells(int n, char letter) { return std::string(static_cast<std::size_t>(n), letter); }

class ScreenTest : public CommandTest {
 protected:
  ScreenTest() {
    platform::SetConsole(&console_);
    app::Config[12] = kPromptColour;
    app::Config[13] = kQuietColour;
    app::Config[14] = kHighlightColour;
    app::Config[15] = kListColour;
    calendar::CurrentDate = {1, 3};  // Friday 1 March 2024
    calendar::HolidayMode = 0;
  }
  ~ScreenTest() override {
    platform::RequestTermination(0);
    platform::SetConsole(&harness_.console());
  }

  // Writes the exchange KURS.024 of these stocks, opens it and enters every name in the
  // name index; stock 0 is current.
  void Open(const std::vector<StockRecord>& stocks) {
    stocks_ = stocks;
    WriteAll(dir_.File("KURS.024"), EncodedFile(stocks));
    Exchange.fileName = "KURS.024";
    ASSERT_EQ(OpenExchangeFile(Exchange.file, Exchange.path + "KURS.024"), 0);
    Exchange.loaded = true;
    Exchange.lastStock = static_cast<std::int16_t>(stocks.size() - 1);
    for (std::size_t i = 0; i < stocks.size(); ++i) IndexInsert(stocks[i], static_cast<int>(i));
    Exchange.currentStock = 0;
    if (!stocks.empty()) ReadStock(Exchange.record, 0);
  }
  // The exchange file after the cache wrote everything back.
  std::vector<std::uint8_t> Closed() {
    CloseExchange(Exchange.loaded);
    return ReadAll(dir_.File("KURS.024"));
  }
  // Picks entry `position` (1-based, alphabetical) in the stock picker.
  void Pick(int position) {
    for (int i = 1; i < position; ++i) console_.Push(tui::KeyDown);
    console_.Push(tui::KeyEnter);
  }
  // The first screen seen while the help topic was this one.
  const testing::Snapshot& ScreenOf(std::uint16_t topic) {
    for (std::size_t i = 0; i < console_.screens.size(); ++i)
      if (console_.helpTopics[i] == topic) return console_.screens[i];
    ADD_FAILURE() << "no wait under help topic " << topic;
    static testing::Snapshot none;
    return none;
  }

  testing::SteppingConsole console_;
  std::vector<StockRecord> stocks_;
};

inline StockRecord Priced(const std::string& name, std::initializer_list<std::tuple<int, int, double>> prices) {
  StockRecord r = NewStock(name, 1);
  for (const auto& [day, month, price] : prices) r.Price(day, month) = Real48(price);
  return r;
}

}  // namespace kurvan::store::test
