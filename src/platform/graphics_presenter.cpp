/*
 * Turns the visible framebuffer page into terminal output as sixel, kitty graphics or character
 * symbols. ParseGraphicsReplies and ChooseProtocol work out what the terminal can do; FitPicture
 * then places a 4:3 picture in its cells, and GraphicsPresenter::Show runs the encoder for the
 * protocol. Output is appended to a string the caller passes in, nothing is written to the
 * terminal here. The presenter remembers the last picture it encoded, so an unchanged one produces
 * no output, and Erase has to be called to make it forget that picture.
 */
#include "platform/graphics_presenter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <chafa.h>

#include "platform/settings.h"

namespace kurvan::platform {

namespace {

constexpr int kDefaultCellWidth = 8, kDefaultCellHeight = 16;

// Digits come out last first, so they are gathered in buf and copied backwards. The loop body runs
// at least once, which makes 0 come out as "0".
void AppendNumber(std::string& out, unsigned n) {
  char buf[12];
  int i = 0;
  do buf[i++] = static_cast<char>('0' + n % 10);
  while ((n /= 10) != 0);
  while (i > 0) out.push_back(buf[--i]);
}

// Takes positions counted from 0, while the terminal counts from 1: row 0, column 5 becomes ESC [
// 1 ; 6 H.
void MoveCursor(std::string& out, int row, int column) {
  out += "\x1b[";
  AppendNumber(out, static_cast<unsigned>(row + 1));
  out.push_back(';');
  AppendNumber(out, static_cast<unsigned>(column + 1));
  out.push_back('H');
}

// The numbers of a control sequence's parameters (CSI ? 1 ; 2 c -> 1, 2).
std::vector<long> CsiParams(std::string_view body) {
  // "?62;4" gives 62 and 4: characters other than digits and ';' are passed over, and an empty
  // parameter counts as 0. The result has at least one element, which ParseGraphicsReplies relies
  // on when it skips the first.
  std::vector<long> params;
  long value = 0;
  bool any = false;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing value.
      value = std::min<long>(value * 10 + (c - '0'), 1000000);
      any = true;
    } else if (c == ';') {
      params.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  params.push_back(any ? value : 0);
  return params;
}

void ToRgb(const std::uint8_t* pixels, std::size_t count, const std::array<Rgb, 16>& palette, int channels,
           std::vector<std::uint8_t>& out) {
  out.resize(count * static_cast<std::size_t>(channels));
  std::uint8_t* o = out.data();
  for (std::size_t i = 0; i < count; ++i) {
    // The mask keeps the index inside the 16 palette entries whatever the pixel byte holds.
    const Rgb& c = palette[pixels[i] & 15];
    *o++ = c.r;
    *o++ = c.g;
    *o++ = c.b;
    if (channels == 4) *o++ = 0xFF;
  }
}

// Three bytes become four digits of six bits each. Four bytes give eight characters: four digits
// for the first three, then two digits and "==" for the one left over.
void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t n) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (n - i == 1) {
    const unsigned v = data[i] << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (n - i == 2) {
    const unsigned v = (data[i] << 16) | (data[i + 1] << 8);
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
}

}  // namespace

// An empty result means that the setting does not decide; "auto" and any unknown word both end
// there.
std::optional<GraphicsProtocol> ProtocolFromSetting() {
  const std::string v = SettingText("KURVAN_GRAPHICS", "auto");
  if (v == "sixel") return GraphicsProtocol::kSixel;
  if (v == "kitty") return GraphicsProtocol::kKitty;
  if (v == "symbols") return GraphicsProtocol::kSymbols;
  if (v == "none") return GraphicsProtocol::kNone;
  return std::nullopt;
}

// Four characters is the shortest possible form, ESC [ ? c with no parameters.
bool IsPrimaryAttributes(std::string_view s) {
  return s.size() >= 4 && s.substr(0, 3) == "\x1b[?" && s.back() == 'c';
}

// Replies may arrive in any order and mixed with other sequences. Each ESC starts a new attempt,
// unknown sequences are passed over, and one that is cut off ends the scan with what was found so
// far.
TerminalGraphics ParseGraphicsReplies(std::string_view replies, int columns, int rows) {
  TerminalGraphics t;
  int areaWidth = 0, areaHeight = 0;
  for (std::size_t i = replies.find('\x1b'); i != std::string_view::npos; i = replies.find('\x1b', i + 1)) {
    if (i + 1 >= replies.size()) break;
    if (replies[i + 1] == '_') {  // APC: kitty's answer "ESC _ G i=31;OK ESC \"
      const std::size_t end = replies.find('\x1b', i + 2);
      const std::string_view body = replies.substr(i + 2, end == std::string_view::npos ? end : end - i - 2);
      if (body.substr(0, 1) == "G" && body.find("i=31") != std::string_view::npos &&
          body.find(";OK") != std::string_view::npos)
        t.kitty = true;
      // The ESC of the closing "ESC \" is found by the next round, which skips it because no '['
      // follows.
      continue;
    }
    if (replies[i + 1] != '[') continue;
    // Parameter and intermediate bytes lie in 20h-3Fh; the first byte beyond them is the final one
    // that tells the kind of sequence.
    std::size_t j = i + 2;
    while (j < replies.size() && static_cast<unsigned char>(replies[j]) >= 0x20 &&
           static_cast<unsigned char>(replies[j]) <= 0x3F)
      ++j;
    if (j >= replies.size()) break;
    const std::string_view body = replies.substr(i + 2, j - i - 2);
    const std::vector<long> p = CsiParams(body);
    const char final = replies[j];
    if (final == 'c' && body.substr(0, 1) == "?") {
      // "?62;4;22c" reports sixel, because 4 stands among the parameters after the first.
      t.sixel = std::find(p.begin() + 1, p.end(), 4) != p.end();  // the first is the class
    } else if (final == 't' && p.size() == 3 && p[1] > 0 && p[2] > 0) {
      // Height comes before width in these reports: "6;16;8t" is a cell 16 pixels high and 8 wide.
      // Kind 4 gives the whole text area instead, kept for the fallback below.
      if (p[0] == 6) t.cellHeight = static_cast<int>(p[1]), t.cellWidth = static_cast<int>(p[2]);
      if (p[0] == 4) areaHeight = static_cast<int>(p[1]), areaWidth = static_cast<int>(p[2]);
    }
  }
  // Without a usable cell report the size follows from the text area: 1280x800 pixels for 80x25
  // cells makes 16x32. A division that yields 0 is harmless, as FitPicture then takes its default
  // cell.
  if ((t.cellWidth == 0 || t.cellHeight == 0) && areaWidth > 0 && columns > 0 && rows > 0) {
    t.cellWidth = areaWidth / columns;
    t.cellHeight = areaHeight / rows;
  }
  return t;
}

// Sixel wins when the terminal reports both.
GraphicsProtocol ChooseProtocol(const TerminalGraphics& t) {
  if (t.sixel) return GraphicsProtocol::kSixel;
  if (t.kitty) return GraphicsProtocol::kKitty;
  return GraphicsProtocol::kSymbols;
}

// The picture is the largest 4:3 area that fits, whatever the mode's pixel counts, since these
// modes filled a 4:3 screen. For 80x25 cells of 8x16, 640x384 pixels are usable; the height
// limits, so the picture is 512x384, covering 64 columns and 24 rows from column 8.
PictureArea FitPicture(int columns, int rows, int cellWidth, int cellHeight) {
  // One missing measure replaces both, so a reported width is never paired with a default height.
  if (cellWidth <= 0 || cellHeight <= 0) cellWidth = kDefaultCellWidth, cellHeight = kDefaultCellHeight;
  columns = std::max(columns, 1);
  // The last row stays free: an image that reaches it would scroll the screen.
  const int usableRows = rows > 1 ? rows - 1 : 1;
  const long width = static_cast<long>(columns) * cellWidth, height = static_cast<long>(usableRows) * cellHeight;
  PictureArea a;
  // The ratio width/height >= 4/3, multiplied out to stay in whole numbers.
  if (width * 3 >= height * 4) {
    a.pixelHeight = static_cast<int>(height);
    a.pixelWidth = static_cast<int>(height * 4 / 3);
  } else {
    a.pixelWidth = static_cast<int>(width);
    a.pixelHeight = static_cast<int>(width * 3 / 4);
  }
  a.pixelWidth = std::max(a.pixelWidth, 1);
  a.pixelHeight = std::max(a.pixelHeight, 1);
  // Rounded to the nearest whole cell, then held within the usable screen.
  a.columns = std::clamp((a.pixelWidth + cellWidth / 2) / cellWidth, 1, columns);
  a.rows = std::clamp((a.pixelHeight + cellHeight / 2) / cellHeight, 1, usableRows);
  a.column = static_cast<int>((width - a.pixelWidth) / 2 / cellWidth);
  a.row = 0;
  return a;
}

// Each target pixel takes the highest colour number among the source pixels under it. Colour
// numbers cannot be averaged, and picking single pixels would lose thin lines; this way a
// one-pixel line on colour 0 survives shrinking. From 640 to 512 columns, target column 3 covers
// source columns 3 and 4.
void ScaleIndexed(const std::uint8_t* src, int srcWidth, int srcHeight, int width, int height,
                  std::vector<std::uint8_t>& dst) {
  dst.assign(static_cast<std::size_t>(width) * height, 0);
  if (srcWidth <= 0 || srcHeight <= 0) return;
  // Source columns [colStart[x], colStart[x + 1]) lie under target column x.
  std::vector<int> colStart(static_cast<std::size_t>(width) + 1);
  for (int x = 0; x <= width; ++x) colStart[x] = static_cast<int>(static_cast<long>(x) * srcWidth / width);
  std::vector<std::uint8_t> rowMax(static_cast<std::size_t>(srcWidth));
  for (int y = 0; y < height; ++y) {
    const int y0 = static_cast<int>(static_cast<long>(y) * srcHeight / height);
    // When enlarging, several target rows fall on one source row and the range would be empty; at
    // least one row is always taken. The columns below follow the same rule.
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long>(y + 1) * srcHeight / height));
    // The rows are merged into one first, so the column step scans a single line however many
    // source rows lie under it.
    std::memcpy(rowMax.data(), src + static_cast<std::size_t>(y0) * srcWidth, static_cast<std::size_t>(srcWidth));
    for (int sy = y0 + 1; sy < y1; ++sy) {
      const std::uint8_t* r = src + static_cast<std::size_t>(sy) * srcWidth;
      for (int x = 0; x < srcWidth; ++x) rowMax[x] = std::max(rowMax[x], r[x]);
    }
    std::uint8_t* out = dst.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const int x0 = colStart[x], x1 = std::max(x0 + 1, colStart[x + 1]);
      out[x] = *std::max_element(rowMax.begin() + x0, rowMax.begin() + std::min(x1, srcWidth));
    }
  }
}

// Writes the size, then the palette entries in use, then bands of six rows. Within a band each
// colour is drawn in its own pass over the same columns.
void EncodeSixel(const std::uint8_t* pixels, int width, int height, const std::array<Rgb, 16>& palette,
                 std::string& out) {
  out += "\x1bP0;1q";  // 1: pixels no colour names stay as they are
  out += "\"1;1;";     // square pixels, then the size
  AppendNumber(out, static_cast<unsigned>(width));
  out.push_back(';');
  AppendNumber(out, static_cast<unsigned>(height));
  unsigned used = 0;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) used |= 1u << (pixels[i] & 15);
  for (unsigned c = 0; c < 16; ++c) {
    if (!(used & (1u << c))) continue;
    out.push_back('#');
    AppendNumber(out, c);
    out += ";2;";
    for (int k = 0; k < 3; ++k) {
      const std::uint8_t v = k == 0 ? palette[c].r : k == 1 ? palette[c].g : palette[c].b;
      // Sixel colours are percentages, rounded here: 0xAA (170) becomes 67 and 0x55 (85) becomes
      // 33.
      AppendNumber(out, (v * 100u + 127u) / 255u);
      if (k < 2) out.push_back(';');
    }
  }
  // One band of six pixel rows at a time: a mask of its rows per colour and column.
  std::vector<std::uint8_t> masks(static_cast<std::size_t>(width) * 16, 0);
  for (int top = 0; top < height; top += 6) {
    unsigned bandColours = 0;
    for (int r = 0; r < 6 && top + r < height; ++r) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(top + r) * width;
      // The top row of the band is bit 0.
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << r);
      for (int x = 0; x < width; ++x) {
        const unsigned c = row[x] & 15;
        masks[c * static_cast<std::size_t>(width) + x] |= bit;
        bandColours |= 1u << c;
      }
    }
    bool first = true;
    for (unsigned c = 0; c < 16; ++c) {
      if (!(bandColours & (1u << c))) continue;
      std::uint8_t* m = masks.data() + c * static_cast<std::size_t>(width);
      // Empty columns at the right end need no output, as the next pass starts with '$' or the
      // next band with '-'.
      int end = width;
      while (end > 0 && m[end - 1] == 0) --end;
      if (!first) out.push_back('$');  // back to the band's start for the next colour
      first = false;
      out.push_back('#');
      AppendNumber(out, c);
      for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && m[x + run] == m[x]) ++run;
        // Six mask bits map to '?' (63, no pixel) up to '~' (126, all six). Rows 0 and 2 set make
        // mask 5, which is 'D'.
        const char sixel = static_cast<char>(63 + m[x]);
        // A repeat costs at least three characters, so it only pays from four columns on.
        if (run > 3) {
          out.push_back('!');
          AppendNumber(out, static_cast<unsigned>(run));
          out.push_back(sixel);
        } else {
          out.append(static_cast<std::size_t>(run), sixel);
        }
        x += run;
      }
      // Leaves the masks at zero for the next band; colours absent from this band were not
      // touched.
      std::memset(m, 0, static_cast<std::size_t>(width));
    }
    if (top + 6 < height) out.push_back('-');  // next band
  }
  out += "\x1b\\";
}

// Sends the pixels at their original size; the c and r keys have the terminal scale them to the
// given cells.
void EncodeKitty(const std::uint8_t* pixels, int width, int height, const std::array<Rgb, 16>& palette,
                 int columns, int rows, std::string& out) {
  std::vector<std::uint8_t> rgb;
  ToRgb(pixels, static_cast<std::size_t>(width) * height, palette, 3, rgb);
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> packed(packedSize);
  // Level 1 favours speed over size. Should packing fail, the plain RGB bytes go out and the "o=z"
  // key that announces compression is left out.
  const bool zipped = compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()), 1) == Z_OK;
  const std::uint8_t* data = zipped ? packed.data() : rgb.data();
  const std::size_t size = zipped ? packedSize : rgb.size();
  std::string payload;
  AppendBase64(payload, data, size);
  // Image 1 replaces the one shown before; q=2 keeps the terminal from answering,
  // C=1 from moving the cursor.
  constexpr std::size_t kChunk = 4096;
  // The chunk size is a multiple of four, so no base64 group is split. Only the first chunk
  // carries the image's keys, m=1 announces that another follows, and the test for at == 0 sends
  // one chunk even for an empty payload.
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kChunk) {
    const bool more = at + kChunk < payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,f=24,i=1,p=1,q=2,C=1,";
      if (zipped) out += "o=z,";
      out += "s=";
      AppendNumber(out, static_cast<unsigned>(width));
      out += ",v=";
      AppendNumber(out, static_cast<unsigned>(height));
      out += ",c=";
      AppendNumber(out, static_cast<unsigned>(columns));
      out += ",r=";
      AppendNumber(out, static_cast<unsigned>(rows));
      out.push_back(',');
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, std::min(kChunk, payload.size() - std::min(at, payload.size())));
    out += "\x1b\\";
  }
}

// libchafa's objects for one kind of output. Its terminal detection reads only the
// environment; the fallback sequences fill in what it does not know, else it would print
// nothing.
struct SymbolEncoder::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaTermInfo* term = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  int columns = 0, rows = 0;
  // A pointer still null was never created, such as the canvas before the first Encode.
  ~Chafa() {
    if (canvas) chafa_canvas_unref(canvas);
    if (config) chafa_canvas_config_unref(config);
    if (term) chafa_term_info_unref(term);
    if (symbols) chafa_symbol_map_unref(symbols);
  }
};

// Sets up what stays the same between pictures. The canvas waits for Encode, because its size is
// not known yet.
SymbolEncoder::SymbolEncoder(bool truecolor) : chafa_(std::make_unique<Chafa>()) {
  ChafaTermDb* db = chafa_term_db_get_default();
  gchar** env = g_get_environ();
  chafa_->term = chafa_term_db_detect(db, env);
  g_strfreev(env);
  ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
  chafa_term_info_supplement(chafa_->term, fallback);
  chafa_term_info_unref(fallback);
  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(chafa_->symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                                                            CHAFA_SYMBOL_TAG_SPACE));
  chafa_->config = chafa_canvas_config_new();
  chafa_canvas_config_set_canvas_mode(chafa_->config,
                                      truecolor ? CHAFA_CANVAS_MODE_TRUECOLOR : CHAFA_CANVAS_MODE_INDEXED_16);
  chafa_canvas_config_set_pixel_mode(chafa_->config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_symbol_map(chafa_->config, chafa_->symbols);
}

SymbolEncoder::~SymbolEncoder() = default;

void SymbolEncoder::Encode(const std::uint8_t* pixels, int width, int height, const std::array<Rgb, 16>& palette,
                           const PictureArea& area, std::string& out) {
  Chafa& c = *chafa_;
  // A canvas takes its geometry from the configuration when it is created, so a changed cell area
  // needs a new one; otherwise the old canvas is drawn over.
  if (!c.canvas || c.columns != area.columns || c.rows != area.rows) {
    if (c.canvas) chafa_canvas_unref(c.canvas);
    chafa_canvas_config_set_geometry(c.config, area.columns, area.rows);
    c.canvas = chafa_canvas_new(c.config);
    c.columns = area.columns;
    c.rows = area.rows;
  }
  // Shrunk to the cells' own 8x8 pixels first, keeping thin lines, which chafa's
  // averaging would fade to nothing.
  int cellWidth = 8, cellHeight = 8;
  chafa_canvas_config_get_cell_geometry(c.config, &cellWidth, &cellHeight);
  const int w = area.columns * cellWidth, h = area.rows * cellHeight;
  ScaleIndexed(pixels, width, height, w, h, scaled_);
  ToRgb(scaled_.data(), scaled_.size(), palette, 4, rgba_);
  chafa_canvas_draw_all_pixels(c.canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba_.data(), w, h, w * 4);
  GString* text = chafa_canvas_print(c.canvas, c.term);
  const std::string_view all(text->str, text->len);
  int row = area.row;
  // The text has one line per cell row, separated by '\n'. Each line gets its own cursor position,
  // since a plain line break would not return to the picture's left column.
  for (std::size_t start = 0; start <= all.size(); ++row) {
    std::size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    MoveCursor(out, row, area.column);
    out.append(all.substr(start, end - start));
    start = end + 1;
  }
  out += "\x1b[0m";
  g_string_free(text, TRUE);
}

GraphicsPresenter::GraphicsPresenter(GraphicsProtocol protocol, bool truecolor)
    : protocol_(protocol), truecolor_(truecolor) {}

// Appends nothing when the picture, its palette and its place are what was shown last. With no
// graphics mode set it returns early and leaves a shown picture alone; taking that away is left to
// Erase.
void GraphicsPresenter::Show(const Framebuffer& fb, int columns, int rows, int cellWidth, int cellHeight,
                             std::string& out) {
  if (protocol_ == GraphicsProtocol::kNone || fb.pages == 0) return;
  const std::uint8_t* pixels = fb.Visible();
  const std::size_t count = static_cast<std::size_t>(fb.width) * fb.height;
  const PictureArea area = FitPicture(columns, rows, cellWidth, cellHeight);
  // After Erase shown_ is false, so even the same picture is drawn again in full.
  const bool moved = !shown_ || area != area_;
  // The sizes are compared before the pixels, so memcmp runs only when shownPixels_ holds count
  // bytes as well.
  if (!moved && fb.width == shownWidth_ && fb.height == shownHeight_ && fb.palette == shownPalette_ &&
      std::memcmp(pixels, shownPixels_.data(), count) == 0)
    return;
  out += "\x1b[?2026h";  // synchronized output: the picture appears at once
  if (moved) {
    out += "\x1b[0m\x1b[2J\x1b[?25l";  // the text screen away, no cursor
    if (protocol_ == GraphicsProtocol::kKitty) out += kKittyDeleteAll;
  }
  switch (protocol_) {
    case GraphicsProtocol::kSixel:
      // Sixel data is drawn pixel for pixel, so the scaling happens here; the other two protocols
      // are given the unscaled page.
      ScaleIndexed(pixels, fb.width, fb.height, area.pixelWidth, area.pixelHeight, scaled_);
      MoveCursor(out, area.row, area.column);
      EncodeSixel(scaled_.data(), area.pixelWidth, area.pixelHeight, fb.palette, out);
      break;
    case GraphicsProtocol::kKitty:
      MoveCursor(out, area.row, area.column);
      EncodeKitty(pixels, fb.width, fb.height, fb.palette, area.columns, area.rows, out);
      break;
    case GraphicsProtocol::kSymbols:
      // Created at the first picture, so the other protocols never set up libchafa.
      if (!symbols_) symbols_ = std::make_unique<SymbolEncoder>(truecolor_);
      symbols_->Encode(pixels, fb.width, fb.height, fb.palette, area, out);
      break;
    case GraphicsProtocol::kNone:
      break;
  }
  out += "\x1b[?2026l";
  shown_ = true;
  area_ = area;
  // A copy rather than a pointer, because the program goes on drawing into the same page and a
  // change could not be seen otherwise.
  shownPixels_.assign(pixels, pixels + count);
  shownWidth_ = fb.width;
  shownHeight_ = fb.height;
  shownPalette_ = fb.palette;
}

// Does nothing unless a picture is up, so a text screen is not cleared by a needless call.
void GraphicsPresenter::Erase(std::string& out) {
  if (!shown_) return;
  out += "\x1b[0m\x1b[2J";  // erases sixel pictures and symbols alike
  if (protocol_ == GraphicsProtocol::kKitty) out += kKittyDeleteAll;
  shown_ = false;
}

}  // namespace kurvan::platform
