// The main loop: title screen, the pull-down main menu and the dispatch of its commands
// until the user leaves with "Quit" / "Ja".
#pragma once

namespace kurvan::app {

void RunMainLoop();

}  // namespace kurvan::app
