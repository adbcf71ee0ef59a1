// The graphics kernel: the drawing operations of the charts and the graphics text engine,
// done in software on the adapter's memory (platform/framebuffer.h). The console shows
// the visible page while a graphics mode is set. Lines, polygons and text are clipped to
// the screen pixel by pixel; lines that reach far beyond it are cut to it first, so an
// absurd coordinate costs no time.
#include "charts/graph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "charts/font8x8.h"
#include "platform/framebuffer.h"
#include "platform/settings.h"
#include "platform/video.h"

namespace kurvan::charts {

namespace {

// AdapterFor compares the constants below by address, so an Adapter is handed on by pointer or
// reference; a copy would match no card.
struct Adapter {
  int driver;
  int mode;
  std::uint8_t videoMode;
  int width, height;
  int colours;
};
constexpr Adapter kVga{VGA, VGAHI, platform::kModeVgaHigh, 640, 480, 16};
constexpr Adapter kEga{EGA, EGAHI, platform::kModeEgaHigh, 640, 350, 16};
constexpr Adapter kHercules{HercMono, HERCMONOHI, platform::kModeHercules, 720, 348, 2};

// The card in the machine, or none when graphics is switched off.
const Adapter* InstalledAdapter() {
  // With graphics off, detectgraph and initgraph turn this null into grNotDetected, while
  // CurrentAdapter falls back to the VGA sizes.
  if (!platform::GraphicsAllowed()) return nullptr;
  const std::string name = platform::SettingText("KURVAN_GRAPHICS_DRIVER", "vga");
  if (name == "ega") return &kEga;
  if (name == "herc") return &kHercules;
  return &kVga;
}

// The adapters a driver can drive: a VGA card also runs the EGA driver.
const Adapter* AdapterFor(int driver, int mode, const Adapter& card) {
  for (const Adapter* a : {&kVga, &kEga, &kHercules}) {
    if (a->driver != driver || a->mode != mode) continue;
    if (a == &card || (a == &kEga && &card == &kVga)) return a;
  }
  return nullptr;
}

// One state shared by the drawing calls. Entering a mode resets page, position, colours and styles
// but not textMode and result; closegraph clears only the adapter.
struct KernelState {
  const Adapter* adapter = nullptr;  // set while graphics is initialised
  std::uint8_t textMode = 3;         // the text mode found by initgraph
  int result = grOk;
  int activePage = 0;
  int x = 0, y = 0;
  std::uint8_t colour = 15, fillColour = 15;
  std::uint16_t pattern = 0xFFFF;
  int thickness = NormWidth;
  int font = 0, direction = 0, size = 1;
};
KernelState g;

const Adapter& CurrentAdapter() {
  if (g.adapter) return *g.adapter;
  const Adapter* card = InstalledAdapter();
  return card ? *card : kVga;
}

// The defaults every chart relies on after initgraph and setgraphmode.
void SetDefaults() {
  const auto highest = static_cast<std::uint8_t>(CurrentAdapter().colours - 1);
  g.activePage = 0;
  g.x = g.y = 0;
  g.colour = g.fillColour = highest;
  g.pattern = 0xFFFF;
  g.thickness = NormWidth;
  g.font = 0;
  g.direction = 0;
  g.size = 1;
}

void EnterMode(const Adapter& a) {
  // Must be set before SetDefaults, which takes the highest colour from CurrentAdapter; with no
  // adapter set it would be that of the installed card.
  g.adapter = &a;
  platform::SetGraphicsMode(a.videoMode);
  SetDefaults();
}

bool Drawing() { return g.adapter && platform::GraphicsMemory().pages > 0; }

// Coordinates are long long so that callers can add offsets to values near the int limits without
// overflow. A pixel off the screen is dropped.
void Plot(long long x, long long y, std::uint8_t colour) {
  platform::Framebuffer& fb = platform::GraphicsMemory();
  if (x < 0 || y < 0 || x >= fb.width || y >= fb.height || g.activePage >= fb.pages) return;
  fb.Row(g.activePage, static_cast<int>(y))[x] = colour;
}

void Span(long long x1, long long x2, long long y, std::uint8_t colour) {
  platform::Framebuffer& fb = platform::GraphicsMemory();
  if (y < 0 || y >= fb.height || g.activePage >= fb.pages) return;
  // Both ends are included and cut to the row: -5..3 fills pixels 0 to 3, and a span wholly beside
  // the screen ends with x1 > x2.
  x1 = std::max<long long>(x1, 0);
  x2 = std::min<long long>(x2, fb.width - 1);
  if (x1 > x2) return;
  std::uint8_t* row = fb.Row(g.activePage, static_cast<int>(y));
  std::fill(row + x1, row + x2 + 1, colour);
}

// Cuts the line to the screen widened by `margin` (Cohen-Sutherland); false when
// nothing of it is left.
bool ClipLine(long long& x1, long long& y1, long long& x2, long long& y2, int margin) {
  const platform::Framebuffer& fb = platform::GraphicsMemory();
  const double left = -margin, top = -margin, right = fb.width - 1 + margin, bottom = fb.height - 1 + margin;
  double ax = static_cast<double>(x1), ay = static_cast<double>(y1);
  double bx = static_cast<double>(x2), by = static_cast<double>(y2);
  auto code = [&](double x, double y) {
    return (x < left ? 1 : 0) | (x > right ? 2 : 0) | (y < top ? 4 : 0) | (y > bottom ? 8 : 0);
  };
  int ca = code(ax, ay), cb = code(bx, by);
  while (ca | cb) {
    // A shared bit puts both ends beyond the same edge, so nothing can be visible. Past this test
    // the two ends differ in the coordinate being cut, which keeps the divisions below from
    // dividing by zero.
    if (ca & cb) return false;
    const int out = ca ? ca : cb;
    double x, y;
    if (out & 8) {
      x = ax + (bx - ax) * (bottom - ay) / (by - ay), y = bottom;
    } else if (out & 4) {
      x = ax + (bx - ax) * (top - ay) / (by - ay), y = top;
    } else if (out & 2) {
      y = ay + (by - ay) * (right - ax) / (bx - ax), x = right;
    } else {
      y = ay + (by - ay) * (left - ax) / (bx - ax), x = left;
    }
    x = std::round(x), y = std::round(y);
    if (out == ca) {
      ax = x, ay = y, ca = code(ax, ay);
    } else {
      bx = x, by = y, cb = code(bx, by);
    }
  }
  x1 = static_cast<long long>(ax), y1 = static_cast<long long>(ay);
  x2 = static_cast<long long>(bx), y2 = static_cast<long long>(by);
  return true;
}

// A line in the current style: the pattern's bits from the top one run along the line
// from its first point; a thick line is three pixels across its main direction, and a
// thick line of no length a 3x3 dot.
void DrawLine(long long x1, long long y1, long long x2, long long y2) {
  if (!Drawing()) return;
  constexpr long long kNear = 32767;
  auto far = [](long long v) { return v < -kNear || v > kNear; };
  // A cut moves the first point and with it the phase of the pattern, so nearer lines are walked
  // whole. The margin of 1 keeps a thick line whose centre runs just off the screen while its edge
  // is still on it.
  if ((far(x1) || far(y1) || far(x2) || far(y2)) && !ClipLine(x1, y1, x2, y2, 1)) return;
  const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  const bool steep = dy > dx, dot = dx == 0 && dy == 0;
  const bool thick = g.thickness == ThickWidth;
  // Bresenham's method: err decides whether the next step goes along x, y or both. From (0,0) to
  // (3,1) it starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
  long long err = dx - dy, x = x1, y = y1;
  for (unsigned step = 0;; ++step) {
    // The pattern repeats every 16 steps; 0x8888 plots steps 0, 4, 8 and 12, which is every fourth
    // pixel.
    if (g.pattern & (0x8000u >> (step & 15))) {
      if (!thick) {
        Plot(x, y, g.colour);
      } else {
        for (int d = -1; d <= 1; ++d) {
          // A point counts as not steep, so without this case it would come out as a column of
          // three pixels.
          if (dot) {
            Span(x - 1, x + 1, y + d, g.colour);
          } else if (steep) {
            Plot(x + d, y, g.colour);
          } else {
            Plot(x, y + d, g.colour);
          }
        }
      }
    }
    // Tested after plotting, so the last point is drawn and a line of no length still plots once.
    if (x == x2 && y == y2) break;
    const long long e2 = 2 * err;
    if (e2 > -dy) err -= dy, x += sx;
    if (e2 < dx) err += dx, y += sy;
  }
}

// Solid fill of the polygon's inside, row by row at the pixel centres.
void FillInside(int n, const PointType* p) {
  const platform::Framebuffer& fb = platform::GraphicsMemory();
  long long top = p[0].y, bottom = p[0].y;
  for (int i = 1; i < n; ++i) top = std::min<long long>(top, p[i].y), bottom = std::max<long long>(bottom, p[i].y);
  top = std::max<long long>(top, 0);
  bottom = std::min<long long>(bottom, fb.height - 1);
  std::vector<double> xs;
  for (long long y = top; y <= bottom; ++y) {
    xs.clear();
    for (int i = 0; i < n; ++i) {
      const PointType& a = p[i];
      const PointType& b = p[(i + 1) % n];
      // A horizontal edge would divide by zero below.
      if (a.y == b.y) continue;
      const PointType& lo = a.y < b.y ? a : b;
      const PointType& hi = a.y < b.y ? b : a;
      // An edge owns its upper end but not its lower one, so a corner between two edges on one
      // side counts once and the crossings stay even in number. The polygon's lowest row is
      // therefore not filled here; fillpoly's outline runs over it.
      if (y < lo.y || y >= hi.y) continue;
      // For the triangle (75,30), (80,25), (85,30) row 27 meets the slanted sides at 80 - 2 = 78
      // and 80 + 2 = 82, so pixels 78 to 82 are filled.
      xs.push_back(lo.x + static_cast<double>(y - lo.y) * (static_cast<double>(hi.x) - lo.x) / (static_cast<double>(hi.y) - lo.y));
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Pairs of crossings enclose the inside. The limits of -1 and the screen width keep far-off
      // values small before the casts, and Span cuts off the rest.
      const double from = std::max(std::ceil(xs[i]), -1.0), to = std::min(std::floor(xs[i + 1]), static_cast<double>(fb.width));
      Span(static_cast<long long>(from), static_cast<long long>(to), y, g.fillColour);
    }
  }
}

int TextScale() { return std::clamp(g.size, 1, 10); }

}  // namespace

int registerbgidriver(int driver) { return driver; }

void detectgraph(int& driver, int& mode) {
  const Adapter* card = InstalledAdapter();
  if (!card) {
    driver = grNotDetected;
    mode = 0;
    g.result = grNotDetected;
    return;
  }
  driver = card->driver;
  mode = card->mode;
}

void initgraph(int& driver, int& mode, const std::string&) {
  const Adapter* card = InstalledAdapter();
  if (!card) {
    driver = grNotDetected;
    g.result = grNotDetected;
    return;
  }
  const Adapter* a = driver == Detect ? card : AdapterFor(driver, mode, *card);
  if (!a) {
    // On a VGA card, VGA with a wrong mode gives grInvalidMode, EGA with a wrong mode
    // grNotDetected. The code goes into driver too, and the mode in force stays.
    g.result = driver == card->driver ? grInvalidMode : grNotDetected;
    driver = g.result;
    return;
  }
  // Only the first call finds a text mode; on a repeated one the graphics mode would be stored and
  // closegraph would return to it.
  if (!g.adapter) g.textMode = platform::Video().mode;
  driver = a->driver;
  mode = a->mode;
  EnterMode(*a);
  g.result = grOk;
}

int graphresult() {
  // Reading the code clears it, so a second call returns grOk until another operation fails.
  const int r = g.result;
  g.result = grOk;
  return r;
}

void closegraph() {
  if (!g.adapter) return;
  g.adapter = nullptr;
  platform::SetGraphicsMode(g.textMode);
}

int getmaxx() { return CurrentAdapter().width - 1; }
int getmaxy() { return CurrentAdapter().height - 1; }

void restorecrtmode() {
  // The adapter stays set, which is what lets setgraphmode return to graphics without a new
  // initgraph.
  if (g.adapter) platform::SetGraphicsMode(g.textMode);
}

void setgraphmode(int mode) {
  if (!g.adapter) {
    g.result = grNoInitGraph;
    return;
  }
  // Each adapter has one mode, so the call can only enter the current one again; doing so resets
  // page, position, colours and styles.
  if (mode != g.adapter->mode) {
    g.result = grInvalidMode;
    return;
  }
  EnterMode(*g.adapter);
}

int getgraphmode() { return CurrentAdapter().mode; }

void setactivepage(int page) {
  if (page >= 0 && page < platform::GraphicsMemory().pages) g.activePage = page;
}

void setvisualpage(int page) {
  platform::Framebuffer& fb = platform::GraphicsMemory();
  if (page >= 0 && page < fb.pages) fb.visualPage = page;
}

void cleardevice() {
  if (!Drawing()) return;
  platform::Framebuffer& fb = platform::GraphicsMemory();
  if (g.activePage < fb.pages) std::fill(fb.page[g.activePage].begin(), fb.page[g.activePage].end(), 0);
  g.x = g.y = 0;
}

void line(int x1, int y1, int x2, int y2) { DrawLine(x1, y1, x2, y2); }

void drawpoly(int numPoints, const PointType* points) {
  for (int i = 0; i + 1 < numPoints; ++i) DrawLine(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
}

void fillpoly(int numPoints, const PointType* points) {
  if (!Drawing() || numPoints < 2) return;
  // The outline goes over the fill, in the line colour and style, and closes itself by wrapping to
  // point 0.
  FillInside(numPoints, points);
  for (int i = 0; i < numPoints; ++i) {
    const PointType& a = points[i];
    const PointType& b = points[(i + 1) % numPoints];
    DrawLine(a.x, a.y, b.x, b.y);
  }
}

void setlinestyle(int style, std::uint16_t pattern, int thickness) {
  static constexpr std::uint16_t kPatterns[] = {0xFFFF, 0xCCCC, 0xF8F8, 0xF0F0};
  if (style < SolidLn || style > UserBitLn || (thickness != NormWidth && thickness != ThickWidth)) {
    g.result = grError;
    return;
  }
  // The pattern argument counts for UserBitLn alone. After a bad argument the former style stays
  // in force.
  g.pattern = style == UserBitLn ? pattern : kPatterns[style];
  g.thickness = thickness;
}

void settextstyle(int font, int direction, int size) {
  g.font = font;
  g.direction = direction == 1 ? 1 : 0;
  g.size = size;
}

int textwidth(const std::string& text) { return static_cast<int>(text.size()) * 8 * TextScale(); }
int textheight(const std::string&) { return 8 * TextScale(); }

// The 8x8 font, each font pixel a square of the text size; vertical text reads upwards
// with the glyphs turned to the left, its box starting at (x, y).
void outtextxy(int x, int y, const std::string& text) {
  if (!Drawing()) return;
  const long long s = TextScale();
  const long long length = static_cast<long long>(text.size()) * 8 * s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t* glyph = kFont8x8[static_cast<unsigned char>(text[i])];
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        if (!(glyph[row] & (0x80 >> col))) continue;
        // At size 2, column 3 of the second character lies 22 pixels along. Horizontal text draws
        // it at x + 22; in vertical text of two characters, 32 long, it starts at y + 32 - 22 - 2
        // = y + 8.
        const long long along = (static_cast<long long>(i) * 8 + col) * s;
        const long long left = g.direction == 0 ? x + along : x + row * s;
        const long long top = g.direction == 0 ? y + row * s : y + length - along - s;
        for (long long d = 0; d < s; ++d) Span(left, left + s - 1, top + d, g.colour);
      }
    }
  }
}

void moveto(int x, int y) {
  g.x = x;
  g.y = y;
}
int getx() { return g.x; }
int gety() { return g.y; }

void lineto(int x, int y) {
  DrawLine(g.x, g.y, x, y);
  moveto(x, y);
}

unsigned getpixel(int x, int y) {
  const platform::Framebuffer& fb = platform::GraphicsMemory();
  if (!Drawing() || x < 0 || y < 0 || x >= fb.width || y >= fb.height || g.activePage >= fb.pages) return 0;
  return fb.page[static_cast<std::size_t>(g.activePage)][static_cast<std::size_t>(y) * fb.width + x];
}

}  // namespace kurvan::charts
