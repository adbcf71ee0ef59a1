// The timer: the BIOS tick count since midnight (about 18.2 ticks a second, from the
// wall clock) and the tick interrupt 1Ch, raised while the program waits for keys.
#pragma once
#include <cstdint>
#include <functional>

namespace kurvan::platform {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065

// Ticks since local midnight.
std::uint32_t BiosTickCount();
// Seam for tests: seconds since local midnight; nullptr restores the wall clock.
void SetTimeOfDaySource(std::function<double()> source);

// Raises int 1Ch once when the tick count moved since the last call.
void RunDueTick();
// Milliseconds until the next tick is due (for key waits).
int MsToNextTick();
// Monotonic nanoseconds at the resolution of the system's own tick (a millisecond or a
// few), where it has such a clock: next to nothing to read, for loops that look at the
// keyboard very often.
long long CoarseClockNs();

// Local date of the system: year, month 1-12, day 1-31, weekday 0 = Sunday.
struct SystemDate {
  int year, month, day, weekday;
};
SystemDate Today();
// Seam for tests: a fixed date; nullptr restores the system date.
void SetTodaySource(std::function<SystemDate()> source);

}  // namespace kurvan::platform
