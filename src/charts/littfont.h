// The stroked font "LITT" that the program carries for the text of its charts
// (made at build time by tools/littfont), registered with GraphText at start-up.
#pragma once
#include <cstdint>
#include <span>

namespace kurvan::charts {

// The font's bytes in the BGI stroked format.
std::span<const std::uint8_t> LittFont();

}  // namespace kurvan::charts
