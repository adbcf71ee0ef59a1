// The device behind the screen and the keyboard: the real terminal while the program
// runs, a scripted double in tests. The keyboard service and the screen flush talk to
// whichever console is installed.
#pragma once
#include <cstdint>

#include "platform/video.h"

namespace kurvan::platform {

using KeyCode = std::uint16_t;

class Console {
 public:
  virtual ~Console() = default;
  // Shows the cell buffer and cursor (a terminal writes only what changed).
  virtual void Present(const VideoState& video) = 0;
  // Waits up to timeoutMs (0: just looks) for a key; true and the key when one came.
  virtual bool ReadKey(KeyCode& key, int timeoutMs) = 0;
  // One audible bell.
  virtual void Bell() = 0;
  // Hands the terminal back in its normal mode (shell) / takes it again, repainting.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Leaves the terminal as it was found; the console is not used afterwards.
  virtual void Shutdown() = 0;
};

// The installed console; a silent one without keys until another is installed.
Console& TheConsole();
// Installs a console (not owned); nullptr puts the silent one back.
void SetConsole(Console* console);

// Shows the current video state on the console.
void FlushScreen();

}  // namespace kurvan::platform
