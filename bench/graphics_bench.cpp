// Graphics: a year chart of 250 prices drawn by the kernel and encoded for each way the
// terminal can show it, against libchafa encoding the same 640x480 frame on its own.
//   draw             the kernel draws the chart (cleardevice first, so every repetition
//                    starts from the same blank page)
//   sixel            our encoder, the frame at 640x480
//   sixel_window     what the console sends to xterm of 80x25 cells of 6x13 pixels:
//                    scaled to 416x312, then encoded
//   kitty            RGB, zlib-compressed, base64 in chunks
//   symbols          what the console sends to a terminal of 80x25 cells: shrunk to the
//                    cells' 8x8 pixels, then libchafa's symbols
//   chafa_sixel      reference: libchafa turns the 640x480 frame into sixels
//   chafa_symbols    reference: libchafa turns the 640x480 frame into the same symbols
// Every item is measured once per repetition, all in the same repetition; the table
// shows medians over the repetitions and the bytes of one frame. Goals: draw + sixel at
// most 2 x chafa_sixel; draw + symbols at most chafa_symbols + draw.
#include <chafa.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../tests/programs/sample_chart.h"
#include "charts/graph.h"
#include "platform/framebuffer.h"
#include "platform/graphics_presenter.h"

namespace {

using namespace kurvan;
using Clock = std::chrono::steady_clock;

// libchafa set up as the console sets it up, printing `mode` into columns x rows cells
// of cellWidth x cellHeight pixels.
class ChafaReference {
 public:
  ChafaReference(ChafaPixelMode mode, int columns, int rows, int cellWidth, int cellHeight) {
    ChafaTermDb* db = chafa_term_db_get_default();
    gchar** env = g_get_environ();
    term_ = chafa_term_db_detect(db, env);
    g_strfreev(env);
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    chafa_term_info_supplement(term_, fallback);
    chafa_term_info_unref(fallback);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    chafa_canvas_config_set_geometry(config, columns, rows);
    chafa_canvas_config_set_pixel_mode(config, mode);
    if (mode == CHAFA_PIXEL_MODE_SYMBOLS) {
      symbols_ = chafa_symbol_map_new();
      chafa_symbol_map_add_by_tags(symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                                          CHAFA_SYMBOL_TAG_SPACE));
      chafa_canvas_config_set_symbol_map(config, symbols_);
      chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_16);
    }
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
  }
  ~ChafaReference() {
    chafa_canvas_unref(canvas_);
    chafa_term_info_unref(term_);
    if (symbols_) chafa_symbol_map_unref(symbols_);
  }
  bool CanPrint(ChafaTermSeq seq) const { return chafa_term_info_have_seq(term_, seq); }
  std::size_t Encode(const std::vector<std::uint8_t>& rgba, int width, int height) {
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width, height, width * 4);
    GString* s = chafa_canvas_print(canvas_, term_);
    const std::size_t n = s->len;
    g_string_free(s, TRUE);
    return n;
  }

 private:
  ChafaTermInfo* term_ = nullptr;
  ChafaSymbolMap* symbols_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  int driver = charts::Detect, mode = 0;
  charts::initgraph(driver, mode, "/");
  if (charts::graphresult() != charts::grOk) {
    std::fprintf(stderr, "graphics could not start\n");
    return 1;
  }
  const platform::Framebuffer& fb = platform::GraphicsMemory();
  const int w = fb.width, h = fb.height;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  auto toRgba = [&] {
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
      const platform::Rgb& c = fb.palette[fb.Visible()[i]];
      rgba[i * 4] = c.r, rgba[i * 4 + 1] = c.g, rgba[i * 4 + 2] = c.b, rgba[i * 4 + 3] = 0xFF;
    }
  };

  ChafaReference chafaSixel(CHAFA_PIXEL_MODE_SIXELS, 80, 30, 8, 16);  // 640x480 pixels
  if (!chafaSixel.CanPrint(CHAFA_TERM_SEQ_BEGIN_SIXELS)) std::fprintf(stderr, "warning: chafa knows no sixel sequence\n");
  const platform::PictureArea symbolArea = platform::FitPicture(80, 25, 0, 0);
  ChafaReference chafaSymbols(CHAFA_PIXEL_MODE_SYMBOLS, symbolArea.columns, symbolArea.rows, 8, 8);
  platform::SymbolEncoder symbols(false);
  const platform::PictureArea xterm = platform::FitPicture(80, 25, 6, 13);
  std::vector<std::uint8_t> scaled;
  std::string out;

  std::map<std::string, std::vector<double>> ms;
  std::map<std::string, std::size_t> bytes;
  auto measure = [&](const std::string& name, const std::function<std::size_t()>& run) {
    const auto t0 = Clock::now();
    const std::size_t n = run();
    ms[name].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    bytes[name] = n;
  };
  constexpr int kRepetitions = 31;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    measure("draw", [] {
      testing::DrawSampleChart(250);
      return std::size_t{0};
    });
    measure("sixel", [&] {
      out.clear();
      platform::EncodeSixel(fb.Visible(), w, h, fb.palette, out);
      return out.size();
    });
    measure("sixel_window", [&] {
      out.clear();
      platform::ScaleIndexed(fb.Visible(), w, h, xterm.pixelWidth, xterm.pixelHeight, scaled);
      platform::EncodeSixel(scaled.data(), xterm.pixelWidth, xterm.pixelHeight, fb.palette, out);
      return out.size();
    });
    measure("kitty", [&] {
      out.clear();
      platform::EncodeKitty(fb.Visible(), w, h, fb.palette, symbolArea.columns, symbolArea.rows, out);
      return out.size();
    });
    measure("symbols", [&] {
      out.clear();
      symbols.Encode(fb.Visible(), w, h, fb.palette, symbolArea, out);
      return out.size();
    });
    // The references get the frame as libchafa takes it: RGBA (conversion not timed).
    toRgba();
    measure("chafa_sixel", [&] { return chafaSixel.Encode(rgba, w, h); });
    measure("chafa_symbols", [&] { return chafaSymbols.Encode(rgba, w, h); });
  }
  charts::closegraph();

  std::printf("%-16s %10s %10s\n", "item", "median ms", "bytes");
  for (const char* name : {"draw", "sixel", "sixel_window", "kitty", "symbols", "chafa_sixel", "chafa_symbols"})
    std::printf("%-16s %10.3f %10zu\n", name, Median(ms[name]), bytes[name]);
  const double draw = Median(ms["draw"]);
  const double drawSixel = draw + Median(ms["sixel"]), limitSixel = 2 * Median(ms["chafa_sixel"]);
  const double drawSymbols = draw + Median(ms["symbols"]), limitSymbols = Median(ms["chafa_symbols"]) + draw;
  std::printf("draw + sixel    %8.3f ms, goal <= 2 x chafa_sixel = %8.3f ms: %s\n", drawSixel, limitSixel,
              drawSixel <= limitSixel ? "met" : "MISSED");
  std::printf("draw + symbols  %8.3f ms, goal <= chafa_symbols + draw = %8.3f ms: %s\n", drawSymbols, limitSymbols,
              drawSymbols <= limitSymbols ? "met" : "MISSED");
  return 0;
}
