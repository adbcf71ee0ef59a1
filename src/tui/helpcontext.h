// The number of the help topic that the hot key shows. Every dialog saves it, sets its
// own number while it runs and puts the previous value back.
#pragma once
#include <cstdint>

namespace kurvan::tui {

extern std::uint16_t HelpContext;

}  // namespace kurvan::tui
