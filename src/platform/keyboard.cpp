/*
 * Answers key requests from one shared queue, topped up from the console first; the waiting read
 * removes the front key, while the peek leaves it there.
 */
#include "platform/keyboard.h"

#include <deque>

#include "platform/exitchain.h"
#include "platform/timer.h"

namespace kurvan::platform {

namespace {
constexpr std::size_t kQueueSize = 15;  // the BIOS type-ahead buffer
std::deque<KeyCode>& Queue() {
  static std::deque<KeyCode> q;
  return q;
}

// Moves keys the console already has into the queue without waiting.
void PollConsole() {
  // With 15 keys queued the console is not read at all, so further keys wait there until one is
  // taken.
  KeyCode k;
  while (Queue().size() < kQueueSize && TheConsole().ReadKey(k, 0)) Queue().push_back(k);
}

KeyCode WaitForKey() {
  for (;;) {
    CheckTerminationRequest();
    PollConsole();
    if (!Queue().empty()) break;
    // Reached only with an empty queue, so type-ahead is consumed without flushing the screen
    // between keys.
    FlushScreen();
    KeyCode k;
    if (TheConsole().ReadKey(k, MsToNextTick())) {
      Queue().push_back(k);
      break;
    }
    RunDueTick();
  }
  KeyCode k = Queue().front();
  Queue().pop_front();
  return k;
}
}  // namespace

void BiosKeyboardService(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      r.ax = WaitForKey();
      break;
    case 0x01:
    case 0x11:
      PollConsole();
      if (Queue().empty()) {
        r.zf = true;
      } else {
        r.zf = false;
        r.ax = Queue().front();
      }
      break;
    default:
      break;
  }
}

void ClearKeyQueue() { Queue().clear(); }

}  // namespace kurvan::platform
