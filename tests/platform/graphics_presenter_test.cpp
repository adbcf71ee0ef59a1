// Graphics in the terminal: the sixel encoder checked by decoding its output again, the
// scaler and the picture's place in the window, the choice of protocol from what the
// terminal answers, and the console showing, redrawing and taking away the picture.
#include "platform/graphics_presenter.h"

#include <sixel.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/framebuffer.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "pty.h"
#include "vterm_screen.h"

namespace kurvan::testing {
namespace {

using platform::Framebuffer;
using platform::GraphicsPresenter;
using platform::GraphicsProtocol;
using platform::KeyCode;
using platform::TerminalConsole;

// Each stage is tested alone before the whole console is. The encoder, scaler, layout and reply
// parser are called as plain functions, and the presenter then writes into a string. The console
// tests run over a pseudo terminal instead. Output is checked by reading it back: DecodeSixel
// turns sixel bytes into colour numbers, and VTermEmulator turns text output into cells that
// LitCells counts. The graphics memory and the video mode are global, so a test that enters a
// graphics mode must go back to mode 3 for the tests after it.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<platform::Rgb> palette;
};

// The first sixel image in `bytes`, decoded by libsixel.
Decoded DecodeSixel(const std::string& bytes) {
  Decoded d;
  const std::size_t start = bytes.find("\x1bP");
  // Without an introducer start is npos, and this search then finds nothing either. The check
  // below returns an empty Decoded, whose size of 0 fails the callers' size assertions.
  const std::size_t end = bytes.find("\x1b\\", start);
  if (start == std::string::npos || end == std::string::npos) return d;
  // The 2 added to end keeps both bytes of the terminator, ESC and backslash, in the copy.
  std::string image = bytes.substr(start, end + 2 - start);
  sixel_allocator_t* allocator = nullptr;
  sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
  unsigned char *pixels = nullptr, *palette = nullptr;
  int colours = 0;
  // The raw decoder gives one palette index per pixel and three palette bytes per colour, so
  // callers can compare colour numbers directly.
  if (SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(image.data()), static_cast<int>(image.size()),
                                       &pixels, &d.width, &d.height, &palette, &colours, allocator))) {
    d.pixels.assign(pixels, pixels + static_cast<std::size_t>(d.width) * d.height);
    for (int i = 0; i < colours; ++i) d.palette.push_back({palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]});
  }
  // Both buffers were taken from this allocator, so they go back to it before its reference is
  // dropped.
  sixel_allocator_free(allocator, pixels);
  sixel_allocator_free(allocator, palette);
  sixel_allocator_unref(allocator);
  return d;
}

TEST(SixelEncoder, DecodesToTheSamePixels) {
  struct Case {
    const char* name;
    int width, height;
    std::function<std::uint8_t(int x, int y)> pixel;
  } cases[] = {
      {"one pixel", 1, 1, [](int, int) { return std::uint8_t{15}; }},
      {"height not a multiple of six", 13, 7, [](int x, int y) { return static_cast<std::uint8_t>((x + y) % 3 == 0 ? 15 : 0); }},
      {"every colour in noise", 37, 20,
       [](int x, int y) { return static_cast<std::uint8_t>((x * 7919 + y * 104729 + x * y) % 16); }},
      {"long runs and empty bands", 640, 480,
       [](int x, int y) {
         // Sixel rows come in bands of six. Rows 301 to 305 fill five of the six rows of the band
         // 300 to 305, and the change to colour 1 at row 401 falls on the last row of the band 396
         // to 401.
         if (y == 100 || x == 80 || (y > 300 && y < 306 && x > 10)) return std::uint8_t{15};
         return static_cast<std::uint8_t>(y > 400 ? 1 : 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) image[static_cast<std::size_t>(y) * c.width + x] = c.pixel(x, y);
    std::string out;
    platform::EncodeSixel(image.data(), c.width, c.height, platform::kEgaPalette, out);
    Decoded d = DecodeSixel(out);
    ASSERT_EQ(d.width, c.width);
    // A height of 7 takes two bands, that is 12 rows, yet 7 must come back: the unused rows of the
    // last band are not part of the picture.
    ASSERT_EQ(d.height, c.height);
    // The decoded index must equal the source colour number itself, not just lead to the same RGB
    // value.
    EXPECT_EQ(d.pixels, image);
    for (std::uint8_t used : image) {
      // Stops the test before an index beyond the decoded palette is used to read it.
      ASSERT_LT(used, d.palette.size());
      const platform::Rgb& want = platform::kEgaPalette[used];
      const platform::Rgb& got = d.palette[used];
      // Sixel colours are percentages, so a component comes back slightly changed: 170 is sent as
      // 67 percent and returns as 170 or 171.
      EXPECT_NEAR(got.r, want.r, 2);
      EXPECT_NEAR(got.g, want.g, 2);
      EXPECT_NEAR(got.b, want.b, 2);
    }
  }
}

TEST(GraphicsScaling, ThinLinesSurviveShrinkingAndPixelsGrowWhole) {
  std::vector<std::uint8_t> src(640 * 480, 0), dst;
  for (int x = 0; x < 640; ++x) src[100 * 640 + x] = 15;
  // This loop also overwrites the crossing at row 100, which becomes 7. The scaled pixel there can
  // be 15 only if the scaler takes the higher colour from the neighbours that share its block.
  for (int y = 0; y < 480; ++y) src[y * 640 + 333] = 7;
  platform::ScaleIndexed(src.data(), 640, 480, 213, 160, dst);
  int fullRows = 0, fullColumns = 0;
  for (int y = 0; y < 160; ++y) fullRows += std::all_of(&dst[y * 213], &dst[y * 213] + 213, [](auto p) { return p; });
  for (int x = 0; x < 213; ++x) {
    bool all = true;
    for (int y = 0; y < 160; ++y) all = all && dst[y * 213 + x] != 0;
    fullColumns += all;
  }
  // A count of 0 would mean a line was lost, 2 that it was smeared over its neighbour. The height
  // shrinks by exactly 3, so target row 33 covers source rows 99 to 101 and holds the line of row
  // 100.
  EXPECT_EQ(fullRows, 1);
  EXPECT_EQ(fullColumns, 1);
  EXPECT_EQ(dst[33 * 213 + 111], 15) << "where the lines cross the higher colour wins";

  // Enlarging repeats whole pixels without blending, so each source pixel becomes a 2 by 2 block.
  // The vector dst still holds the larger picture from above, and the comparison also demands that
  // it was cut to 16 entries.
  const std::vector<std::uint8_t> small = {1, 2, 3, 4};
  platform::ScaleIndexed(small.data(), 2, 2, 4, 4, dst);
  EXPECT_EQ(dst, (std::vector<std::uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

TEST(GraphicsLayout, TheLargestFourToThreeAreaCentredAboveTheLastRow) {
  // For 80 by 25 cells of 8x16, 24 usable rows give 384 pixels of height and 4:3 gives 512 of
  // width: 64 columns, with (80 - 64) / 2 = 8 left free. With 6x13 cells the picture is 416 by
  // 312, and 416 / 6 = 69.3 becomes 69 columns.
  struct Case {
    int columns, rows, cellWidth, cellHeight;
    // In the narrow case 20 columns give 160 by 120 pixels, and 7.5 rows become 8. A window of a
    // single row keeps that row for the picture, since there is none to spare.
    platform::PictureArea want;
  } cases[] = {
      {80, 25, 8, 16, {8, 0, 64, 24, 512, 384}},
      {80, 25, 0, 0, {8, 0, 64, 24, 512, 384}},  // cell size unknown: 8x16
      {80, 25, 6, 13, {5, 0, 69, 24, 416, 312}},
      {20, 40, 8, 16, {0, 0, 20, 8, 160, 120}},  // narrow: the width decides
      {1, 1, 8, 16, {0, 0, 1, 1, 8, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << "x" << c.rows << " cells of " << c.cellWidth << "x" << c.cellHeight);
    const platform::PictureArea a = platform::FitPicture(c.columns, c.rows, c.cellWidth, c.cellHeight);
    EXPECT_EQ(a.column, c.want.column);
    EXPECT_EQ(a.row, c.want.row);
    EXPECT_EQ(a.columns, c.want.columns);
    EXPECT_EQ(a.rows, c.want.rows);
    EXPECT_EQ(a.pixelWidth, c.want.pixelWidth);
    EXPECT_EQ(a.pixelHeight, c.want.pixelHeight);
  }
}

TEST(GraphicsProbe, RepliesDecideTheProtocolAndTheCellSize) {
  struct Case {
    const char* name;
    std::string replies;
    GraphicsProtocol protocol;
    // The replies name height before width: 6;13;6t means cells 6 wide and 13 high. Zero stands
    // for an unknown size.
    int cellWidth, cellHeight;
  } cases[] = {
      {"xterm as VT340", "\x1b[6;13;6t\x1b[4;325;480t\x1b[?63;1;2;4;6;9;15;22c", GraphicsProtocol::kSixel, 6, 13},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;c", GraphicsProtocol::kKitty, 10, 20},
      {"kitty refusing the image", "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;c", GraphicsProtocol::kSymbols, 0, 0},
      {"tmux", "\x1b[?1;2c", GraphicsProtocol::kSymbols, 0, 0},
      {"class 4 alone is no sixel", "\x1b[?4;6c", GraphicsProtocol::kSymbols, 0, 0},
      {"area size only", "\x1b[4;400;640t\x1b[?62c", GraphicsProtocol::kSymbols, 8, 16},
      {"no answer", "", GraphicsProtocol::kSymbols, 0, 0},
      {"garbage", "\x1b[?;;;x\x1b_\x1b[t\x1b[4;0;0t\x1b", GraphicsProtocol::kSymbols, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window size is needed when only the text area is reported: 640 / 80 = 8 and 400 / 25 =
    // 16. In a device attributes reply the first number is the terminal class, so a 4 counts as
    // sixel support only after it.
    const platform::TerminalGraphics t = platform::ParseGraphicsReplies(c.replies, 80, 25);
    EXPECT_EQ(platform::ChooseProtocol(t), c.protocol);
    EXPECT_EQ(t.cellWidth, c.cellWidth);
    EXPECT_EQ(t.cellHeight, c.cellHeight);
  }
}

// Sets an environment variable for the life of the object.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) {
    // A null value removes the variable, so a case without a setting is not affected by the
    // caller's environment.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedSetting() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
};

// A filled box and a line across near the bottom on a page of the graphics memory.
void DrawTestPicture(int page = 0) {
  // The graphics mode must be set first, because the drawing uses the memory and size of the
  // current mode. The line follows the height: row 310 in a mode of 350 rows.
  Framebuffer& fb = platform::GraphicsMemory();
  for (int y = 100; y < 200; ++y)
    for (int x = 200; x < 400; ++x) fb.Row(page, y)[x] = 15;
  for (int x = 0; x < fb.width; ++x) fb.Row(page, fb.height - 40)[x] = 15;
}

// Cells of the emulated terminal that show a symbol (the picture's edges and lines).
int LitCells(const VTermEmulator& term, int rows, int columns) {
  int n = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) n += term.Char(r, c) != U' ';
  return n;
}

TEST(GraphicsPresenter, OnlyTheVisiblePageIsShown) {
  platform::SetGraphicsMode(platform::kModeEgaHigh);
  // Only page 1 is drawn on, so anything that shows while page 0 is visible comes from the wrong
  // page.
  DrawTestPicture(1);
  for (GraphicsProtocol p : {GraphicsProtocol::kSymbols, GraphicsProtocol::kSixel}) {
    SCOPED_TRACE(static_cast<int>(p));
    Framebuffer& fb = platform::GraphicsMemory();
    fb.visualPage = 0;
    GraphicsPresenter presenter(p, false);
    std::string out;
    presenter.Show(fb, 80, 25, 8, 16, out);
    VTermEmulator term;
    term.Feed(out);
    if (p == GraphicsProtocol::kSixel) {
      const Decoded d = DecodeSixel(out);
      ASSERT_EQ(d.width, 512);
      EXPECT_EQ(std::count(d.pixels.begin(), d.pixels.end(), 0), 512 * 384) << "page 0 is blank";
    } else {
      EXPECT_EQ(LitCells(term, 25, 80), 0);
    }
    fb.visualPage = 1;
    // DecodeSixel reads the first image it finds, so the blank picture of page 0 has to be removed
    // before page 1 is shown.
    out.clear();
    presenter.Show(fb, 80, 25, 8, 16, out);
    if (p == GraphicsProtocol::kSixel) {
      const Decoded d = DecodeSixel(out);
      ASSERT_EQ(d.height, 384);
      // The box (200..399, 100..199 of 640x350) lands at 160..319, 110..219.
      EXPECT_EQ(d.pixels[150 * 512 + 240], 15);
      // The width shrinks by 512 / 640 = 0.8, so column 100 comes from source column 125, left of
      // the box, while column 240 comes from 300, inside it.
      EXPECT_EQ(d.pixels[150 * 512 + 100], 0);
    } else {
      term.Feed(out);
      EXPECT_GT(LitCells(term, 25, 80), 20);
      EXPECT_EQ(term.Char(0, 0), U' ') << "the picture is centred: the left columns stay empty";
    }
  }
  platform::SetGraphicsMode(3);
}

class GraphicsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!pty.ok()) GTEST_SKIP() << "no pseudo terminals here";
    unsetenv("COLORTERM");
    platform::InitVideo();
    text = platform::Video();
    // Each cell is a character byte followed by an attribute byte, hence the factor 2.
    for (int i = 0; i < 26; ++i) text.cells[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>('a' + i);
  }
  // Runs even when an ASSERT leaves the test early, so the graphics mode never reaches the next
  // test.
  void TearDown() override { platform::SetGraphicsMode(3); }
  // Enters VGA graphics with the test picture.
  platform::VideoState Graphics() {
    platform::SetGraphicsMode(platform::kModeVgaHigh);
    DrawTestPicture();
    return platform::Video();
  }
  Pty pty;
  platform::VideoState text;
};

TEST_F(GraphicsConsoleTest, TheTerminalsAnswersChooseAndTypedKeysAreKept) {
  struct Case {
    const char* name;
    const char* setting;
    std::string reply;
    GraphicsProtocol protocol;
    bool asks;
  } cases[] = {
      {"sixel listed", nullptr, "\x1b[?63;1;4c", GraphicsProtocol::kSixel, true},
      {"kitty answers", nullptr, "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", GraphicsProtocol::kKitty, true},
      {"plain terminal", nullptr, "\x1b[?1;2c", GraphicsProtocol::kSymbols, true},
      {"no answer", nullptr, "", GraphicsProtocol::kSymbols, true},
      {"other replies", nullptr, "\x1b[?999;0$y\x1b]11;rgb:0/0/0\a", GraphicsProtocol::kSymbols, true},
      {"setting beats the answer", "kitty", "\x1b[?63;4c", GraphicsProtocol::kKitty, true},
      {"symbols by setting ask nothing", "symbols", "", GraphicsProtocol::kSymbols, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedSetting setting("KURVAN_GRAPHICS", c.setting);
    TerminalConsole console(pty.slave(), pty.slave());
    console.Start();
    console.Present(text);
    // Throws away the output of the text screen, so that out below holds only what entering
    // graphics sent.
    pty.Output();
    // The keys and the reply wait in the input before the console asks. It must pick the reply out
    // of the stream and still deliver a and b in order.
    pty.Type("ab" + c.reply);
    const auto t0 = std::chrono::steady_clock::now();
    console.Present(Graphics());
    // With no answer the console may wait only for its probe time. The extra second allows for a
    // slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(TerminalConsole::kProbeWaitMs + 1000));
    EXPECT_EQ(console.graphicsProtocol(), c.protocol);
    const std::string out = pty.Output();
    // ESC [ c is the request for the device attributes, so finding it shows that the terminal was
    // asked.
    EXPECT_EQ(out.find("\x1b[c") != std::string::npos, c.asks);
    KeyCode k = 0;
    ASSERT_TRUE(console.ReadKey(k, 500));
    EXPECT_EQ(k & 0xFF, 'a');
    ASSERT_TRUE(console.ReadKey(k, 500));
    EXPECT_EQ(k & 0xFF, 'b');
    EXPECT_FALSE(console.ReadKey(k, 50)) << "no reply leaks out as a key";
    platform::SetGraphicsMode(3);
    console.Present(text);
    console.Shutdown();
    pty.Output();
  }
}

TEST_F(GraphicsConsoleTest, SymbolsShowLeavingRepaintsTheTextAndAResizeRedraws) {
  ScopedSetting setting("KURVAN_GRAPHICS", "symbols");
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  VTermEmulator term;
  console.Present(text);
  term.Feed(pty.Output());
  ASSERT_EQ(term.Text(0).substr(0, 26), "abcdefghijklmnopqrstuvwxyz");

  const platform::VideoState graphics = Graphics();
  console.Present(graphics);
  term.Feed(pty.Output());
  EXPECT_GT(LitCells(term, 25, 80), 20);
  // The 26 letters alone would satisfy the count above, so their absence is checked separately.
  EXPECT_EQ(term.Text(0).find("abc"), std::string::npos) << "the text screen is gone";
  console.Present(graphics);
  EXPECT_EQ(pty.Output(), "") << "the same picture is not sent again";

  pty.SetSize(30, 100);
  // The order matters: the console can only notice a size the pseudo terminal already has, and the
  // emulator must match it before the redraw is fed in. The picture itself is unchanged, so the
  // new size alone must cause the redraw.
  console.CheckResize();
  term.Resize(30, 100);
  console.Present(graphics);
  const std::string redraw = pty.Output();
  EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
  term.Feed(redraw);
  EXPECT_GT(LitCells(term, 30, 100), 20);

  // The text screen is 25 by 80, so the window returns to that size before the rows are compared.
  pty.SetSize(25, 80);
  console.CheckResize();
  term.Resize(25, 80);
  platform::SetGraphicsMode(3);
  console.Present(text);
  term.Feed(pty.Output());
  for (int r = 0; r < 25; ++r) {
    std::string want;
    for (int c = 0; c < 80; ++c) want.push_back(static_cast<char>(text.cells[static_cast<std::size_t>(r * 80 + c) * 2]));
    EXPECT_EQ(term.Text(r), want) << "row " << r;
  }
  console.Shutdown();
}

TEST_F(GraphicsConsoleTest, LeavingKittyDeletesItsImage) {
  ScopedSetting setting("KURVAN_GRAPHICS", "kitty");
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  // This reply offers neither kitty nor sixel graphics, so kitty can only come from the setting.
  // Typed in advance, it also answers the probe.
  pty.Type("\x1b[?62;c");
  console.Present(Graphics());
  const std::string shown = pty.Output();
  // In the kitty protocol a=T sends and shows an image, f=24 means three bytes per pixel, and i=1
  // is the image number.
  EXPECT_NE(shown.find("\x1b_Ga=T,f=24,i=1"), std::string::npos);
  platform::SetGraphicsMode(3);
  console.Present(text);
  const std::string left = pty.Output();
  EXPECT_NE(left.find(platform::kKittyDeleteAll), std::string::npos);
  EXPECT_NE(left.find("\x1b[2J"), std::string::npos);
  console.Shutdown();
}

}  // namespace
}  // namespace kurvan::testing
