/*
 * Defines the help topic number, which is zero at program start.
 */
#include "tui/helpcontext.h"

namespace kurvan::tui {

std::uint16_t HelpContext = 0;

}  // namespace kurvan::tui
