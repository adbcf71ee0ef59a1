/*
 * Keeps the one graphics memory of the program and sets its size, page count and palette for each
 * mode, then passes the mode on to the video layer.
 */
#include "platform/framebuffer.h"

#include <algorithm>

#include "platform/settings.h"
#include "platform/video.h"

namespace kurvan::platform {

const std::array<Rgb, 16> kEgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

Framebuffer& GraphicsMemory() {
  static Framebuffer fb;
  return fb;
}

void SetGraphicsMode(std::uint8_t mode) {
  Framebuffer& fb = GraphicsMemory();
  // Starting from a fresh object also drops the old pages and any changed palette entries.
  fb = Framebuffer{};
  switch (mode) {
    case kModeVgaHigh:
      fb.width = 640, fb.height = 480, fb.pages = 1;
      break;
    case kModeEgaHigh:
      fb.width = 640, fb.height = 350, fb.pages = 2;
      break;
    case kModeHercules:
      fb.width = 720, fb.height = 348, fb.pages = 2, fb.colours = 2;
      fb.palette[1] = kEgaPalette[15];  // the monochrome screen lights in one colour
      break;
    // Any other mode leaves pages at 0, which GraphicsPresenter::Show takes as nothing to draw.
    default:
      SetVideoMode(mode);
      return;
  }
  // One byte per pixel: a Hercules page takes 720 * 348 = 250560 bytes.
  for (int p = 0; p < fb.pages; ++p)
    fb.page[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(fb.width) * fb.height, 0);
  SetVideoMode(mode);
}

bool GraphicsAllowed() { return SettingText("KURVAN_GRAPHICS") != "none"; }

}  // namespace kurvan::platform
