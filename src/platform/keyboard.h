// The BIOS keyboard service (int 16h) over the installed console, with the BIOS's
// type-ahead queue. While it waits for a key it shows the screen and lets the timer
// tick (int 1Ch handlers run about 18 times a second).
#pragma once
#include <cstdint>

#include "platform/console.h"
#include "platform/vectors.h"

namespace kurvan::platform {

// Default handler of vector 16h. AH=00h/10h: wait for a key, AX = KeyCode.
// AH=01h/11h: ZF clear and AX = KeyCode when a key waits (it stays queued), else ZF set.
void BiosKeyboardService(Regs& r);

// Forgets every queued key (tests, flushing type-ahead).
void ClearKeyQueue();

}  // namespace kurvan::platform
