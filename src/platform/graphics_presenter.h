// The monitor in graphics mode: the visible page of the adapter's memory shown in the
// terminal with the best means the terminal offers. Our own 16-colour sixel encoder where
// the terminal's primary device attributes list sixel graphics (4); the kitty graphics
// protocol where the terminal answers its query; else Unicode block symbols made by
// libchafa, which every terminal (and tmux) shows. The picture keeps the screen's 4:3
// shape, as large as the window allows.
//
// Setting KURVAN_GRAPHICS: auto (the default: ask the terminal), sixel, kitty, symbols,
// or none (no graphics adapter: the kernel's initgraph fails).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framebuffer.h"

namespace kurvan::platform {

enum class GraphicsProtocol : std::uint8_t { kNone, kSymbols, kSixel, kKitty };

// The protocol KURVAN_GRAPHICS asks for; nothing for auto (or an unknown word).
std::optional<GraphicsProtocol> ProtocolFromSetting();

// What the terminal told about itself in reply to kGraphicsProbe.
struct TerminalGraphics {
  bool sixel = false;
  bool kitty = false;
  int cellWidth = 0, cellHeight = 0;  // pixels of one cell, 0 when unknown
};

// The questions, the primary device attributes last: every terminal answers those, so
// their reply ends the wait.
inline constexpr std::string_view kGraphicsProbe =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics: query a 1x1 image
    "\x1b[16t"                                      // cell size in pixels
    "\x1b[14t"                                      // text area size in pixels
    "\x1b[c";                                       // primary device attributes
// The reply that ends the probe: CSI ? ... c.
bool IsPrimaryAttributes(std::string_view sequence);
TerminalGraphics ParseGraphicsReplies(std::string_view replies, int columns, int rows);
// Sixel where listed, else kitty where it answered, else symbols.
GraphicsProtocol ChooseProtocol(const TerminalGraphics& terminal);

// Where the picture goes: the largest 4:3 rectangle of cells (columns x rows from the
// top-left cell, 0-based) and of pixels in the window, centred across.
struct PictureArea {
  int column = 0, row = 0, columns = 1, rows = 1;
  int pixelWidth = 1, pixelHeight = 1;
  bool operator==(const PictureArea&) const = default;
};
PictureArea FitPicture(int columns, int rows, int cellWidth, int cellHeight);

// Resizes a picture of colour numbers; each target pixel takes the highest colour
// number found under it, so one-pixel lines survive shrinking.
void ScaleIndexed(const std::uint8_t* src, int srcWidth, int srcHeight, int width, int height,
                  std::vector<std::uint8_t>& dst);

// A sixel image (DCS ... ST) of a picture of colour numbers 0-15, 1:1 pixels, every
// colour used painted (the background too).
void EncodeSixel(const std::uint8_t* pixels, int width, int height, const std::array<Rgb, 16>& palette,
                 std::string& out);
// A kitty graphics image shown over `columns` x `rows` cells, the terminal scaling it;
// RGB, zlib-compressed, in chunks.
void EncodeKitty(const std::uint8_t* pixels, int width, int height, const std::array<Rgb, 16>& palette,
                 int columns, int rows, std::string& out);
// Deletes every kitty image.
inline constexpr std::string_view kKittyDeleteAll = "\x1b_Ga=d,d=A,q=2\x1b\\";

// Unicode symbols through libchafa, columns x rows cells; each row is placed by a cursor
// move from `row`, `column`.
class SymbolEncoder {
 public:
  explicit SymbolEncoder(bool truecolor);
  ~SymbolEncoder();
  SymbolEncoder(const SymbolEncoder&) = delete;
  SymbolEncoder& operator=(const SymbolEncoder&) = delete;
  // The picture (any size) drawn into the area's cells.
  void Encode(const std::uint8_t* pixels, int width, int height, const std::array<Rgb, 16>& palette,
              const PictureArea& area, std::string& out);

 private:
  struct Chafa;
  std::unique_ptr<Chafa> chafa_;
  std::vector<std::uint8_t> scaled_, rgba_;
};

class GraphicsPresenter {
 public:
  GraphicsPresenter(GraphicsProtocol protocol, bool truecolor);
  GraphicsProtocol protocol() const { return protocol_; }
  // Appends what shows the visible page in a window of columns x rows cells of
  // cellWidth x cellHeight pixels (0: unknown); nothing when just that is shown already.
  void Show(const Framebuffer& fb, int columns, int rows, int cellWidth, int cellHeight, std::string& out);
  // Appends what takes the picture away; the text screen is repainted afterwards.
  void Erase(std::string& out);
  // The terminal's content is unknown (resize, shell): the next Show draws again.
  void Invalidate() { shown_ = false; }

 private:
  GraphicsProtocol protocol_;
  bool truecolor_;
  bool shown_ = false;
  PictureArea area_;
  std::vector<std::uint8_t> shownPixels_, scaled_;
  std::array<Rgb, 16> shownPalette_{};
  int shownWidth_ = 0, shownHeight_ = 0;
  std::unique_ptr<SymbolEncoder> symbols_;
};

}  // namespace kurvan::platform
