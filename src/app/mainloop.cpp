#include "app/mainloop.h"

#include "app/startup.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::app {

// Until the main menu exists: the title screen, and a key ends the program.
void RunMainLoop() {
  tui::TextWindow* main = DrawTitleScreen({0x1B, 0x07, 0x04, 0x0E, 0x0E, 0x0E});
  tui::ReadKeyChar();
  if (main) {
    tui::HideWindow();
    tui::FreeWindow(main);
  }
}

}  // namespace kurvan::app
