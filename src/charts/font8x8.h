// The graphics kernel's built-in bitmap font: 8x8 pixels per character, code page 437.
#pragma once
#include <cstdint>

namespace kurvan::charts {

extern const std::uint8_t kFont8x8[256][8];

}  // namespace kurvan::charts
