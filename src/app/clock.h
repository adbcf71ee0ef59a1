// The clock in the menu bar: a timer-tick handler, hooked through vector slot 15,
// that writes the time of day as HH:MM:SS into the text screen about 18 times a second.
#pragma once
#include <cstdint>
#include <string>

#include "platform/vectors.h"

namespace kurvan::app {

inline constexpr int kClockSlot = 15;
inline constexpr std::uint8_t kTimerTickVector = 0x1C;

struct ClockPlaceData {
  std::uint8_t row = 1;
  std::uint8_t column = 73;
  std::uint8_t attr = 0x6F;
};
// Read at every tick: a change shows at the next one.
extern ClockPlaceData ClockPlace;

// Module initialisation: place row 1, column 73, attribute 0x6F, text "00:00:00";
// StopClock joins the end routines.
void InitClock();
// Hooks the tick; when slot 15 is taken, a bell goes to the standard output instead.
void StartClock();
void StopClock();

// The tick handler: computes the time from the BIOS tick count, writes it in a text
// mode, then chains to the handler it replaced.
void ClockTick(platform::Regs& r);

// The time shown for a tick count (18.2 ticks a second): "HH:MM:SS".
std::string ClockTextForTicks(std::uint32_t ticks);
// The text last computed.
std::string ClockText();

}  // namespace kurvan::app
