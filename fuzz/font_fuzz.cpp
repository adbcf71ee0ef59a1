// Stroked font files: any bytes give a header or are refused, and every character's
// width and strokes are read without leaving the bytes.
#include "charts/graphtext.h"
#include "charts/littfont.h"
#include "fuzz_machine.h"

namespace kurvan::fuzz {
std::vector<std::string> Seeds() {
  const auto font = charts::LittFont();
  return {std::string(font.begin(), font.end())};
}
}  // namespace kurvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kurvan::charts;
  const std::span<const std::uint8_t> bytes(data, size);
  fontdata::FindPrologueEnd(bytes);
  fontdata::FontName(bytes);
  StrokeFont font;
  if (fontdata::ReadHeader(bytes, font) != 0) return 0;
  font.data = bytes;
  long strokes = 0;
  for (unsigned c = 0; c < 256; ++c) {
    fontdata::CharWidth(font, c);
    fontdata::ForEachStroke(font, c, [&](const StrokeCommand&) { ++strokes; });
  }
  return strokes < 0;
}
