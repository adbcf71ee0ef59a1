/*
 * Puts the shared machine state back to its start through each module's own reset or init call,
 * then installs the caller's console.
 */
#include "platform/headless.h"

#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/vectors.h"
#include "platform/video.h"

namespace kurvan::platform {

void StartHeadlessMachine(Console& console) {
  ClearExitChain();
  InitHeap();
  InitVideo();
  ResetVectors();
  ClearKeyQueue();
  SetWaitsEnabled(false);
  SetConsole(&console);
}

}  // namespace kurvan::platform
