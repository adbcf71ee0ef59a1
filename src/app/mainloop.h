// The main loop: title screen, the pull-down main menu and the dispatch of its commands
// until the user leaves with "Quit" / "Ja".
#pragma once

namespace kurvan::app {

// Title screen, main loop, and the steps after it (main window hidden, menu freed,
// clock stopped).
void RunMainLoop();

}  // namespace kurvan::app
