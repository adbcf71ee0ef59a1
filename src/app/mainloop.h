// The main loop: title screen, the pull-down main menu and the dispatch of its commands
// until the user leaves with "Quit" / "Ja".
#pragma once
#include <cstdint>

namespace kurvan::app {

// 1 while a chart holds the screen in graphics mode.
extern std::uint8_t GraphicsActive;

// Title screen, main loop, and the steps after it (main window hidden, menu freed,
// clock stopped).
void RunMainLoop();

}  // namespace kurvan::app
