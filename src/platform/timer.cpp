/*
 * Derives ticks from the local time of day and polls for them: nothing here runs by itself, so int
 * 1Ch comes only when a caller enters RunDueTick. BiosTickCount, RunDueTick and MsToNextTick read
 * the same seconds, so a replaced time source moves all three together. The date has its own
 * source, and CoarseClockNs uses neither.
 */
#include "platform/timer.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/vectors.h"

namespace kurvan::platform {

namespace {
std::function<double()> g_timeSource;
std::function<SystemDate()> g_todaySource;
// No wall-clock count reaches this value (a day has about 1.57 million ticks), so the first
// RunDueTick raises the interrupt.
std::uint32_t g_lastTick = 0xFFFFFFFFu;

double WallSecondsSinceMidnight() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&t, &lt);
  double frac = std::chrono::duration<double>(now.time_since_epoch()).count();
  frac -= std::floor(frac);
  return lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + frac;
}
double SecondsSinceMidnight() { return g_timeSource ? g_timeSource() : WallSecondsSinceMidnight(); }
}  // namespace

std::uint32_t BiosTickCount() {
  return static_cast<std::uint32_t>(SecondsSinceMidnight() * kTicksPerSecond);
}

void SetTimeOfDaySource(std::function<double()> source) { g_timeSource = std::move(source); }

void RunDueTick() {
  std::uint32_t now = BiosTickCount();
  // Compared for inequality, so the fall back to 0 at midnight counts as a tick too; several
  // missed ticks give one interrupt.
  if (now == g_lastTick) return;
  // Stored before Intr, so a handler that calls RunDueTick within the same tick does not recurse.
  g_lastTick = now;
  Regs r;
  Intr(0x1C, r);
}

int MsToNextTick() {
  double s = SecondsSinceMidnight() * kTicksPerSecond;
  double rest = (std::floor(s) + 1.0 - s) / kTicksPerSecond * 1000.0;
  // Rounded up so that a wait does not end before the tick: at 10.25 ticks, 41.2 ms remain and 42
  // is returned.
  int ms = static_cast<int>(std::ceil(rest));
  return ms < 1 ? 1 : ms;
}

SystemDate Today() {
  if (g_todaySource) return g_todaySource();
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  return SystemDate{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_wday};
}

void SetTodaySource(std::function<SystemDate()> source) { g_todaySource = std::move(source); }

long long CoarseClockNs() {
#ifdef CLOCK_MONOTONIC_COARSE
  constexpr clockid_t kClock = CLOCK_MONOTONIC_COARSE;
#else
  constexpr clockid_t kClock = CLOCK_MONOTONIC;
#endif
  timespec t{};
  ::clock_gettime(kClock, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace kurvan::platform
