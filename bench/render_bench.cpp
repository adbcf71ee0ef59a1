// Terminal output of the renderer: bytes and time per frame.
//   unchanged        a flush of a screen that did not change (must write 0 bytes)
//   one_cell         one cell changed: its position, colour and glyph only
//   typical          full repaint of the start-up screen (frames, logo, German text)
//   rotating         full repaint, every cell's attribute differs from its neighbour's
//                    (attribute = cell number mod 256) and every glyph is 3 bytes of UTF-8
//   rotating_latin   the same with 2-byte glyphs (accented letters)
//   worst            full repaint, every cell changes foreground, background and blink
//                    against its neighbour, every glyph 3 bytes of UTF-8
// Each in 16 colours and in 24-bit colour. The counter "bytes" is per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/startup.h"
#include "platform/render.h"
#include "platform/video.h"

namespace {

using kurvan::platform::kScreenCells;
using kurvan::platform::Renderer;
using kurvan::platform::RenderOptions;
using kurvan::platform::VideoState;

VideoState Hidden() {
  VideoState v;
  v.cursorFirst = 0x20;
  v.cursorLast = 0;
  return v;
}

VideoState Typical() {
  VideoState v = Hidden();
  v.cells = kurvan::app::StartupScreenImage();
  return v;
}

VideoState Rotating() {
  VideoState v = Hidden();
  for (int i = 0; i < kScreenCells; ++i) {
    v.cells[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(0xB0 + i % 48);  // box drawing
    v.cells[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::uint8_t>(i % 256);
  }
  return v;
}

// The same with 2-byte glyphs (accented letters: Ç ü é â ä à å ç ê ë è ï î ì Ä Å).
VideoState RotatingLatin() {
  VideoState v = Rotating();
  for (int i = 0; i < kScreenCells; ++i) v.cells[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(0x80 + i % 16);
  return v;
}

VideoState Worst() {
  VideoState v = Hidden();
  for (int i = 0; i < kScreenCells; ++i) {
    // Every neighbour differs in foreground (bright or not), background and blink.
    const int k = i / 2;
    std::uint8_t attr = (i % 2) ? static_cast<std::uint8_t>(0x80 | (((k + 3) % 8) << 4) | (8 + (k + 5) % 8))
                                : static_cast<std::uint8_t>(((k % 8) << 4) | ((k + 6) % 8));
    v.cells[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>(0xB0 + i % 48);
    v.cells[static_cast<std::size_t>(i) * 2 + 1] = attr;
  }
  return v;
}

void FullRepaint(benchmark::State& state, VideoState (*make)(), bool truecolor) {
  const VideoState v = make();
  Renderer r(RenderOptions{truecolor, true});
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    r.Invalidate();
    out.clear();
    r.Render(v, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void Unchanged(benchmark::State& state, bool truecolor) {
  const VideoState v = Typical();
  Renderer r(RenderOptions{truecolor, true});
  std::string out;
  r.Render(v, out);
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    r.Render(v, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void OneCell(benchmark::State& state, bool truecolor) {
  VideoState v = Typical();
  Renderer r(RenderOptions{truecolor, true});
  std::string out;
  r.Render(v, out);
  std::size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    // A cell in the middle of the screen changes its character and colour.
    v.cells[(12 * 80 + 40) * 2] = static_cast<std::uint8_t>('0' + n % 10);
    v.cells[(12 * 80 + 40) * 2 + 1] = static_cast<std::uint8_t>(0x1E + (n % 2));
    ++n;
    out.clear();
    r.Render(v, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(Unchanged, unchanged_16, false);
BENCHMARK_CAPTURE(OneCell, one_cell_16, false);
BENCHMARK_CAPTURE(FullRepaint, typical_16, Typical, false);
BENCHMARK_CAPTURE(FullRepaint, rotating_16, Rotating, false);
BENCHMARK_CAPTURE(FullRepaint, rotating_latin_16, RotatingLatin, false);
BENCHMARK_CAPTURE(FullRepaint, worst_16, Worst, false);
BENCHMARK_CAPTURE(Unchanged, unchanged_24bit, true);
BENCHMARK_CAPTURE(OneCell, one_cell_24bit, true);
BENCHMARK_CAPTURE(FullRepaint, typical_24bit, Typical, true);
BENCHMARK_CAPTURE(FullRepaint, rotating_24bit, Rotating, true);
BENCHMARK_CAPTURE(FullRepaint, rotating_latin_24bit, RotatingLatin, true);
BENCHMARK_CAPTURE(FullRepaint, worst_24bit, Worst, true);

}  // namespace

BENCHMARK_MAIN();
