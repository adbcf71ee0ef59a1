// Text-mode video memory and the video BIOS: an 80x25 cell buffer (character byte in
// code page 437, attribute byte), the hardware cursor and the video mode.
#pragma once
#include <array>
#include <cstdint>

namespace kurvan::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCells = kScreenColumns * kScreenRows;

struct VideoState {
  // Row-major cells, two bytes each: character, attribute.
  std::array<std::uint8_t, kScreenCells * 2> cells{};
  std::uint8_t mode = 3;  // 3 colour text, 7 monochrome text; >= 4 while graphics runs
  std::uint8_t columns = kScreenColumns;
  std::uint8_t rows = kScreenRows;
  std::uint8_t page = 0;
  int cursorRow = 0;  // 0-based
  int cursorCol = 0;  // 0-based
  std::uint8_t cursorFirst = 6;  // scan lines; bit 5 of first hides the cursor
  std::uint8_t cursorLast = 7;
};

VideoState& Video();

// Power-on state: mode 3, or 7 with KURVAN_MONO=1; screen blank light grey on black.
void InitVideo();
// Video BIOS "set mode": clears the screen, cursor to the top-left, normal shape.
void SetVideoMode(std::uint8_t mode);
inline bool IsTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

}  // namespace kurvan::platform
