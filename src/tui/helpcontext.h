// The number of the help topic that the hot key shows. Every dialog saves it, sets its
// own number while it runs and puts the previous value back.
#pragma once
#include <cstdint>

namespace kurvan::tui {

extern std::uint16_t HelpContext;

// Sets the topic of a dialog for its lifetime and puts the previous one back.
class HelpContextScope {
 public:
  explicit HelpContextScope(std::uint16_t topic) : saved_(HelpContext) { HelpContext = topic; }
  ~HelpContextScope() { HelpContext = saved_; }
  HelpContextScope(const HelpContextScope&) = delete;
  HelpContextScope& operator=(const HelpContextScope&) = delete;

 private:
  std::uint16_t saved_;
};

}  // namespace kurvan::tui
