// The emulated machine for a run that does not go through the program's start-up:
// tests, benchmarks and fuzz targets start every run from the same fresh state.
#pragma once
#include "platform/console.h"

namespace kurvan::platform {

// Empties the exit chain, the heap, the video memory, the interrupt vectors and the key
// queue, turns waits off (nobody waits for a beep or a delay) and installs console.
void StartHeadlessMachine(Console& console);

}  // namespace kurvan::platform
