// The graphics adapter's memory: one or two pages of pixels, each a colour number
// (0-15 on EGA and VGA, 0-1 on Hercules), the page on display and the palette that turns
// colour numbers into light. The graphics kernel draws into it; the console shows its
// visible page while the video mode is a graphics mode.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace kurvan::platform {

// Video mode numbers of the graphics modes (the Hercules card has none of its own in
// the BIOS; its number here only tells graphics from text).
inline constexpr std::uint8_t kModeEgaHigh = 0x10;    // 640x350, 16 colours, 2 pages
inline constexpr std::uint8_t kModeVgaHigh = 0x12;    // 640x480, 16 colours
inline constexpr std::uint8_t kModeHercules = 0x88;   // 720x348, 2 colours, 2 pages

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The 16 colours of the EGA palette, colour numbers as the PC counts them.
extern const std::array<Rgb, 16> kEgaPalette;

struct Framebuffer {
  int width = 0, height = 0;
  int pages = 0;         // 0 while no graphics mode is set
  int colours = 16;
  int visualPage = 0;
  std::array<std::vector<std::uint8_t>, 2> page;  // row-major colour numbers
  std::array<Rgb, 16> palette = kEgaPalette;

  std::uint8_t* Row(int p, int y) { return page[static_cast<std::size_t>(p)].data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* Visible() const { return page[static_cast<std::size_t>(visualPage)].data(); }
};

// The adapter's memory (one per program, as the card).
Framebuffer& GraphicsMemory();

// Video BIOS "set mode" for a graphics mode: pages cleared to colour 0, page 0 shown,
// the text cells blank. A text mode number (3, 7) clears the graphics memory away.
void SetGraphicsMode(std::uint8_t mode);

// Whether graphics can be shown at all: false with KURVAN_GRAPHICS=none.
bool GraphicsAllowed();

}  // namespace kurvan::platform
