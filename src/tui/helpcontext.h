// The number of the help topic that the hot key shows. Every dialog sets its own number
// while it runs and puts the previous value back (HelpContextScope).
#pragma once
#include <cstdint>

#include "tui/scopedvalue.h"

namespace kurvan::tui {

extern std::uint16_t HelpContext;

// Sets the help topic for the time of a scope; the topic before comes back at its end.
// Inside the scope the dialog may set HelpContext again step by step.
class HelpContextScope : ScopedValue<std::uint16_t> {
 public:
  explicit HelpContextScope(std::uint16_t topic) : ScopedValue(HelpContext, topic) {}
};

}  // namespace kurvan::tui
