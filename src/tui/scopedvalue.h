// A setting changed for the time of one dialog or command: the guard sets the new value
// and puts the previous one back however the scope is left, early returns included.
#pragma once
#include <utility>

namespace kurvan::tui {

template <typename T>
class ScopedValue {
 public:
  ScopedValue(T& variable, T value) : variable_(variable), saved_(variable) { variable_ = std::move(value); }
  ~ScopedValue() { variable_ = saved_; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& variable_;
  T saved_;
};

}  // namespace kurvan::tui
