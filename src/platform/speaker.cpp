#include "platform/speaker.h"

#include <chrono>
#include <thread>

#include "platform/console.h"

namespace kurvan::platform {

namespace {
bool g_toneOn = false;
bool g_waits = true;
}  // namespace

void SpeakerOn(unsigned hz) {
  if (hz <= 18) return;
  // A running tone only changes pitch; a terminal can only ring once for it.
  if (!g_toneOn) TheConsole().Bell();
  g_toneOn = true;
}

void SpeakerOff() { g_toneOn = false; }

void WaitMs(unsigned ms) {
  if (ms == 0) return;
  FlushScreen();
  if (g_waits) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetWaitsEnabled(bool enabled) { g_waits = enabled; }

}  // namespace kurvan::platform
