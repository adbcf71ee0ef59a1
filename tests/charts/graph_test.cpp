// The graphics kernel: adapters and modes, the defaults after entering graphics, lines
// in every style the charts use, polygons, the 8x8 font, pages, and clipping.
#include "charts/graph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "charts/font8x8.h"
#include "platform/framebuffer.h"
#include "platform/video.h"
#include "support/harness.h"

namespace kurvan::charts {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied into old_ before setenv or unsetenv runs, because the pointer getenv
  // returns may not survive a change of the environment. A null value means the variable is to be
  // absent, not empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Removes the variable if it was absent before, so an earlier empty value and no value at all
  // are told apart by had_ and not by old_ being empty. Nested objects for the same name unwind
  // correctly because they are destroyed in reverse order.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// The two settings are members, so both variables are already cleared when SetUp opens graphics,
// and they come back only after TearDown has closed it. A test that wants another adapter must
// call closegraph, change the setting and then open again.
class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override { closegraph(); }
  // ASSERT_EQ leaves only this function on failure; a test that calls Open itself carries on after
  // the failure is recorded.
  void Open() {
    int driver = Detect, mode = 0;
    initgraph(driver, mode, "/");
    ASSERT_EQ(graphresult(), grOk);
  }
  // Colour-0/non-0 pixels of a rectangle as rows of '.' and '#'.
  static std::string Picture(int left, int top, int right, int bottom) {
    // Both corners are inclusive and each row ends in a newline, so (0,0)-(9,4) gives five rows of
    // ten characters.
    std::string out;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) out.push_back(getpixel(x, y) ? '#' : '.');
      out.push_back('\n');
    }
    return out;
  }
  static int LitPixels() {
    int n = 0;
    for (int y = 0; y <= getmaxy(); ++y)
      for (int x = 0; x <= getmaxx(); ++x) n += getpixel(x, y) != 0;
    return n;
  }
  testing::Harness harness_;
  ScopedEnv driverSetting_{"KURVAN_GRAPHICS_DRIVER", nullptr};
  ScopedEnv graphicsSetting_{"KURVAN_GRAPHICS", nullptr};
};

TEST_F(GraphTest, TheSettingChoosesTheAdapterAndItsDefaults) {
  struct Case {
    const char* setting;
    int driver, mode, maxX, maxY, pages;
    unsigned highest;
    std::uint8_t videoMode;
  } cases[] = {
      {nullptr, VGA, VGAHI, 639, 479, 1, 15, platform::kModeVgaHigh},
      {"ega", EGA, EGAHI, 639, 349, 2, 15, platform::kModeEgaHigh},
      {"herc", HercMono, HERCMONOHI, 719, 347, 2, 1, platform::kModeHercules},
  };
  // SetUp has already opened graphics under the cleared setting; each case must start from the
  // closed state.
  closegraph();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    ScopedEnv setting("KURVAN_GRAPHICS_DRIVER", c.setting);
    // Neither value is a valid answer, so the checks below fail if detectgraph leaves one of them
    // unwritten.
    int driver = -99, mode = -99;
    detectgraph(driver, mode);
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(mode, c.mode);
    // detectgraph has replaced the request with the adapter it found; without this reset initgraph
    // would be asked for that driver by number instead of detecting it.
    driver = Detect;
    initgraph(driver, mode, "/");
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(getgraphmode(), c.mode);
    EXPECT_EQ(getmaxx(), c.maxX);
    EXPECT_EQ(getmaxy(), c.maxY);
    EXPECT_EQ(platform::GraphicsMemory().pages, c.pages);
    EXPECT_EQ(platform::Video().mode, c.videoMode);
    // Lines and fills in the highest colour, solid, normal width, on a black screen.
    EXPECT_EQ(getpixel(10, 10), 0u);
    line(0, 0, 5, 0);
    EXPECT_EQ(getpixel(5, 0), c.highest);
    EXPECT_EQ(getpixel(0, 1), 0u);
    const PointType triangle[] = {{20, 20}, {40, 20}, {30, 30}, {20, 20}};
    fillpoly(4, triangle);
    // At row 23 the slanted sides are at x = 23 and x = 37, so x = 30 is lit by the fill and not
    // by the outline.
    EXPECT_EQ(getpixel(30, 23), c.highest);
    closegraph();
    EXPECT_EQ(platform::Video().mode, 3);
  }
}

TEST_F(GraphTest, WithoutGraphicsNoAdapterIsFound) {
  closegraph();
  ScopedEnv none("KURVAN_GRAPHICS", "none");
  int driver = Detect, mode = 0;
  detectgraph(driver, mode);
  EXPECT_EQ(driver, grNotDetected);
  // Reading clears the result, so whatever detectgraph left behind cannot be mistaken for the
  // answer of initgraph.
  graphresult();
  driver = Detect;
  initgraph(driver, mode, "/");
  EXPECT_EQ(graphresult(), grNotDetected);
  EXPECT_EQ(graphresult(), grOk) << "reading the result clears it";
  EXPECT_EQ(platform::Video().mode, 3) << "the text screen stays";
  // Closing after a failed start must leave the text mode alone; TearDown then closes once more.
  closegraph();
  EXPECT_EQ(platform::Video().mode, 3);
}

TEST_F(GraphTest, ADriverAskedForByNumberMustFitTheCard) {
  closegraph();
  struct Case {
    int driver, mode, result;
  } cases[] = {
      {VGA, VGAHI, grOk},
      {EGA, EGAHI, grOk},  // a VGA card runs the EGA driver
      {VGA, 0, grInvalidMode},
      {HercMono, HERCMONOHI, grNotDetected},
      {CGA, 0, grNotDetected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.driver << "/" << c.mode);
    int driver = c.driver, mode = c.mode;
    initgraph(driver, mode, "/");
    EXPECT_EQ(graphresult(), c.result);
    closegraph();
  }
}

// Thick lines gain one pixel on either side, across their direction only: the line at y = 2 from x
// = 1 to 8 covers rows 1 to 3 but grows no longer. A single point has no direction and becomes a
// 3x3 square. In 0x8888 every fourth bit is set, so the pattern lights x = 0, 4 and 8, counted
// from the line's start.
TEST_F(GraphTest, LinesInEachStyle) {
  struct Case {
    const char* name;
    int style;
    std::uint16_t pattern;
    int thickness;
    int x1, y1, x2, y2;
    const char* picture;  // the rectangle (0,0)-(9,4)
  } cases[] = {
      {"solid across", SolidLn, 0, NormWidth, 1, 2, 8, 2,
       "..........\n..........\n.########.\n..........\n..........\n"},
      {"solid backwards and down", SolidLn, 0, NormWidth, 3, 4, 3, 1,
       "..........\n...#......\n...#......\n...#......\n...#......\n"},
      {"diagonal", SolidLn, 0, NormWidth, 0, 0, 4, 4,
       "#.........\n.#........\n..#.......\n...#......\n....#.....\n"},
      {"thick across", SolidLn, 0, ThickWidth, 1, 2, 8, 2,
       "..........\n.########.\n.########.\n.########.\n..........\n"},
      {"thick down", SolidLn, 0, ThickWidth, 4, 1, 4, 3,
       "..........\n...###....\n...###....\n...###....\n..........\n"},
      {"thick dot", SolidLn, 0, ThickWidth, 5, 2, 5, 2,
       "..........\n....###...\n....###...\n....###...\n..........\n"},
      {"user pattern 0x8888", UserBitLn, 0x8888, NormWidth, 0, 1, 9, 1,
       "..........\n#...#...#.\n..........\n..........\n..........\n"},
      {"user pattern upwards", UserBitLn, 0x8888, NormWidth, 2, 4, 2, 0,
       "..#.......\n..........\n..........\n..........\n..#.......\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cleardevice();
    setlinestyle(c.style, c.pattern, c.thickness);
    line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Picture(0, 0, 9, 4), c.picture);
  }
}

TEST_F(GraphTest, AWrongLineStyleIsRefusedAndKeepsTheOldOne) {
  setlinestyle(SolidLn, 0, ThickWidth);
  setlinestyle(7, 0, NormWidth);
  EXPECT_EQ(graphresult(), grError);
  // Here the style is valid and the thickness is not; the call before had it the other way round,
  // so each argument is checked by itself.
  setlinestyle(SolidLn, 0, 2);
  EXPECT_EQ(graphresult(), grError);
  line(5, 5, 8, 5);
  // Row 6 is next to the line at row 5 and is lit only if the thickness from the first call
  // survived both refusals.
  EXPECT_NE(getpixel(6, 6), 0u) << "still thick";
}

TEST_F(GraphTest, MovetoAndLinetoFollowTheCurrentPosition) {
  moveto(10, 10);
  lineto(20, 10);
  lineto(20, 15);
  EXPECT_EQ(getx(), 20);
  EXPECT_EQ(gety(), 15);
  EXPECT_NE(getpixel(10, 10), 0u);
  // This pixel lies on the vertical stroke from (20,10) to (20,15). Had the second lineto started
  // at (10,10) again, it would reach x = 20 only at y = 15.
  EXPECT_NE(getpixel(20, 12), 0u);
  EXPECT_EQ(getpixel(15, 12), 0u);
  cleardevice();
  EXPECT_EQ(getx(), 0);
  EXPECT_EQ(LitPixels(), 0);
}

TEST_F(GraphTest, DrawpolyOutlinesAndFillpolyFills) {
  // The arrow heads of the charts: closed triangles, the first point repeated.
  const PointType arrow[] = {{10, 10}, {10, 4}, {15, 7}, {10, 10}};
  drawpoly(4, arrow);
  // The picture starts one pixel outside the arrow, so its column 1 is x = 10 and its row 1 is y =
  // 4; the blank border shows that nothing spills over.
  const std::string outline = Picture(9, 3, 16, 11);
  EXPECT_EQ(outline,
            "........\n"
            ".#......\n"
            ".###....\n"
            ".#..##..\n"
            ".#....#.\n"
            ".#..##..\n"
            ".###....\n"
            ".#......\n"
            "........\n");
  // The screen is not cleared, so the fill lands on the outline: row y = 7 goes from two lit
  // pixels to all six from x = 10 to 15.
  fillpoly(4, arrow);
  EXPECT_EQ(Picture(9, 3, 16, 11),
            "........\n"
            ".#......\n"
            ".###....\n"
            ".#####..\n"
            ".######.\n"
            ".#####..\n"
            ".###....\n"
            ".#......\n"
            "........\n");
}

TEST_F(GraphTest, TheBuiltInFontDrawsItsGlyphsAtTheirSize) {
  EXPECT_EQ(textwidth("Kurs"), 32);
  EXPECT_EQ(textheight("Kurs"), 8);
  outtextxy(100, 50, "A\x84");  // A and ä
  for (int i = 0; i < 2; ++i) {
    // The font table is indexed by the character's byte, and bit 0x80 of a row is its leftmost
    // pixel.
    const std::uint8_t* glyph = kFont8x8[i == 0 ? 'A' : 0x84];
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col)
        EXPECT_EQ(getpixel(100 + i * 8 + col, 50 + row) != 0, (glyph[row] & (0x80 >> col)) != 0)
            << "char " << i << " row " << row << " col " << col;
  }
  EXPECT_EQ(getx(), 0) << "outtextxy leaves the current position";

  cleardevice();
  settextstyle(0, 0, 2);
  EXPECT_EQ(textwidth("AB"), 32);
  // The height depends on the size alone, so even an empty string has 8 * 2 = 16.
  EXPECT_EQ(textheight(""), 16);
  outtextxy(0, 0, "A");
  const std::uint8_t* a = kFont8x8['A'];
  // At size 2 each font pixel becomes a 2x2 block: screen pixel (5,3) comes from row 1, bit 0x80
  // >> 2.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(getpixel(x, y) != 0, (a[y / 2] & (0x80 >> (x / 2))) != 0) << x << "," << y;

  // Vertical text reads upwards: the first glyph at the bottom, turned to the left.
  cleardevice();
  settextstyle(0, 1, 1);
  // The two characters take 16 pixels of height. The blank fills y = 0 to 7 and the A stands below
  // it, its first column at y = 15 and its top row at x = 0.
  outtextxy(0, 0, "A ");
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col)
      EXPECT_EQ(getpixel(row, 15 - col) != 0, (a[row] & (0x80 >> col)) != 0) << row << "," << col;
}

TEST_F(GraphTest, NothingIsDrawnOutsideTheScreen) {
  setlinestyle(SolidLn, 0, ThickWidth);
  line(-100, 10, 5000, 10);
  EXPECT_EQ(LitPixels(), 640 * 3);
  cleardevice();
  // The ends are 4000000000 apart, more than a 32-bit int holds, and far too many steps to walk
  // one by one. The slope is 45 degrees through the origin, so the visible part passes through
  // (100,100) and (479,479).
  line(-2000000000, -2000000000, 2000000000, 2000000000);  // cut to the screen first
  EXPECT_NE(getpixel(100, 100), 0u);
  EXPECT_NE(getpixel(479, 479), 0u);
  cleardevice();
  setlinestyle(SolidLn, 0, NormWidth);
  const PointType huge[] = {{-5000, -5000}, {5000, -5000}, {5000, 5000}, {-5000, 5000}, {-5000, -5000}};
  fillpoly(5, huge);
  EXPECT_EQ(LitPixels(), 640 * 480);
  cleardevice();
  outtextxy(636, 476, "WW");
  outtextxy(-4, -4, "WW");
  settextstyle(0, 0, 10);
  outtextxy(600, 400, "Kurs");
  const std::vector<std::uint8_t>& page = platform::GraphicsMemory().page[0];
  EXPECT_EQ(page.size(), 640u * 480u) << "no write grew or passed the page";
  // At size 10 this is column 1, row 2 of the K; only the first 40 of its 80 columns fit on the
  // screen.
  EXPECT_NE(getpixel(615, 420), 0u) << "the part on the screen is drawn";
}

TEST_F(GraphTest, TwoPagesOnEgaAndHercules) {
  closegraph();
  for (const char* card : {"ega", "herc"}) {
    SCOPED_TRACE(card);
    ScopedEnv setting("KURVAN_GRAPHICS_DRIVER", card);
    Open();
    platform::Framebuffer& fb = platform::GraphicsMemory();
    setvisualpage(0);
    setactivepage(1);
    line(0, 0, 9, 0);
    EXPECT_NE(getpixel(3, 0), 0u) << "getpixel reads the page being drawn";
    // The page is read directly, one byte per pixel, because getpixel would look at the active
    // page instead.
    EXPECT_EQ(fb.page[0][3], 0) << "the shown page is untouched";
    EXPECT_NE(fb.page[1][3], 0);
    EXPECT_EQ(fb.visualPage, 0);
    setvisualpage(1);
    EXPECT_EQ(fb.Visible(), fb.page[1].data());
    cleardevice();
    EXPECT_EQ(fb.page[1][3], 0);
    closegraph();
  }
  // The loop's setting has gone out of scope, so detection finds the VGA again.
  Open();
  setactivepage(1);  // VGA has one page: ignored
  setvisualpage(1);
  line(0, 0, 9, 0);
  EXPECT_NE(platform::GraphicsMemory().page[0][3], 0);
  EXPECT_EQ(platform::GraphicsMemory().visualPage, 0);
}

TEST_F(GraphTest, TextModeBetweenAndDefaultsAgainAfterSetgraphmode) {
  // Style, thickness, text size, direction and position are all moved off their defaults, so that
  // the checks after setgraphmode can tell a reset from values that never changed.
  setlinestyle(UserBitLn, 0x8888, ThickWidth);
  settextstyle(0, 1, 3);
  moveto(50, 50);
  line(0, 0, 100, 100);
  restorecrtmode();
  EXPECT_EQ(platform::Video().mode, 3);
  // The graphics mode is still remembered while the text screen is up, which lets the next call
  // return to it.
  EXPECT_EQ(getgraphmode(), VGAHI);
  setgraphmode(getgraphmode());
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(platform::Video().mode, platform::kModeVgaHigh);
  EXPECT_EQ(LitPixels(), 0) << "the screen is blank";
  EXPECT_EQ(getx(), 0);
  EXPECT_EQ(textheight("A"), 8);
  line(0, 5, 9, 5);
  // An unbroken row shows that the pattern is gone, and the blank rows above and below it show
  // normal width.
  EXPECT_EQ(Picture(0, 4, 9, 6), "..........\n##########\n..........\n");
  setgraphmode(5);
  EXPECT_EQ(graphresult(), grInvalidMode);
}

}  // namespace
}  // namespace kurvan::charts
