// The colours of the program: 31 attribute bytes, read once at start-up from
// KURVAN.CFG (never written). Other modules name a colour by its byte position:
// Config[N] is configuration byte N. The table is header-only so that every
// subsystem can read it without linking the application shell.
#pragma once
#include <array>
#include <cstdint>

#include "tui/menus.h"

namespace kurvan::app {

inline constexpr std::size_t kConfigSize = 31;
inline constexpr char kConfigFileName[] = "KURVAN.CFG";

inline constexpr std::array<std::uint8_t, kConfigSize> kConfigDefaults = {
    0x0E, 0x2E, 0x1B, 0x5E, 0x0E, 0x0E,  // main menu colour set
    0x0E, 0x2E, 0x1B, 0x5E, 0x0E, 0x0E,  // selection menu colour set
    0x07, 0x0E, 0x04, 0x4E, 0x07, 0x6E, 0x0E, 0x0E, 0x0E, 0x0E,
    0x40, 0x0E, 0x04, 0x8E, 0x6E, 0x1E, 0x24, 0x2E, 0x21,
};

inline std::array<std::uint8_t, kConfigSize> Config = kConfigDefaults;

// The two menu colour sets (bytes 0-5 and 6-11), in MenuColours order.
inline tui::MenuColours MainMenuColours() {
  return {Config[0], Config[1], Config[2], Config[3], Config[4], Config[5]};
}
inline tui::MenuColours SelectionMenuColours() {
  return {Config[6], Config[7], Config[8], Config[9], Config[10], Config[11]};
}
// The bar row, the clock and the version text: the item colour of the main menu.
inline std::uint8_t BarColour() { return Config[2]; }

// Module initialisation: colour mapping on, no exchange loaded, defaults (bytes 12-30
// mapped for the display), then the bytes of KURVAN.CFG when it can be opened. A file
// shorter than 31 bytes ends the program with run-time error 100.
void InitConfig();

// Reads a configuration file into Config: 0 read, 2 (or another open error) when it
// cannot be opened and the defaults stay; a file that is too short is run-time error 100.
int ReadConfigFile(const std::string& path);

}  // namespace kurvan::app
