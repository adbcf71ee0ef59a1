/*
 * Turns the BIOS tick count into HH:MM:SS and paints it on the text screen from a timer-tick
 * handler. ClockTick and ClockText share the buffer g_text, while ClockTextForTicks works on a
 * buffer of its own. InitClock belongs before StartClock, since it resets the place and the text
 * and registers StopClock as an exit procedure.
 */
#include "app/clock.h"

#include <algorithm>

#include "dos/vectorslots.h"
#include "platform/exitchain.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "tui/screen.h"

namespace kurvan::app {

ClockPlaceData ClockPlace;

namespace {
char g_text[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
// The tick handler that was in the vector before the clock's own; the clock chains to it.
platform::Vector g_previousTick = nullptr;

void PutTwo(char* at, int value) {
  at[0] = static_cast<char>('0' + (value / 10) % 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// Fractions are cut off, not rounded: 65543 ticks are 3601.26 seconds, which gives 01:00:01.
void Compute(std::uint32_t ticks, char* text) {
  double seconds = static_cast<double>(ticks) / 18.2;
  int hours = static_cast<int>(seconds / 3600);
  seconds -= hours * 3600.0;
  int minutes = static_cast<int>(seconds / 60);
  int secs = static_cast<int>(seconds - minutes * 60.0);
  PutTwo(text, hours);
  PutTwo(text + 3, minutes);
  PutTwo(text + 6, secs);
}
}  // namespace

std::string ClockTextForTicks(std::uint32_t ticks) {
  char text[8] = {'0', '0', ':', '0', '0', ':', '0', '0'};
  Compute(ticks, text);
  return std::string(text, 8);
}

std::string ClockText() { return std::string(g_text, 8); }

void ClockTick(platform::Regs& r) {
  Compute(platform::BiosTickCount(), g_text);
  if (platform::IsTextMode(tui::ReadVideoMode()))
    tui::ScreenWrite(std::string_view(g_text, 8), ClockPlace.row, ClockPlace.column, ClockPlace.attr);
  // Null until StartClock has copied the saved vector; until then there is nothing to chain to.
  if (g_previousTick) g_previousTick(r);
}

void InitClock() {
  ClockPlace = ClockPlaceData{};
  std::string initial = "00:00:00";
  std::copy(initial.begin(), initial.end(), g_text);
  platform::AddExitProc(&StopClock);
}

void StartClock() {
  if (!dos::HookVector(kTimerTickVector, kClockSlot, &ClockTick)) {
    tui::TextOut("\x07");
    return;
  }
  g_previousTick = dos::VectorSlots[kClockSlot].saved;
}

void StopClock() { dos::UnhookVector(kClockSlot); }

}  // namespace kurvan::app
