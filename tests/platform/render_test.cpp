// The renderer: its bytes, fed to a terminal emulator, show exactly the cell buffer.
#include "platform/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>

#include "platform/cp437.h"
#include "platform/video.h"
#include "vterm_screen.h"

namespace kurvan::testing {
namespace {

using platform::kScreenCells;
using platform::kScreenColumns;
using platform::kScreenRows;
using platform::Renderer;
using platform::VideoState;

// A cell is two bytes, the character and then its attribute, so row 3, column 10 lands at (3 * 80
// + 10) * 2 = 500 and 501. Nothing is clipped here: callers keep row and column on the screen.
void Put(VideoState& v, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  const std::size_t i = static_cast<std::size_t>(row * kScreenColumns + col) * 2;
  v.cells[i] = ch;
  v.cells[i + 1] = attr;
}

// One byte fills one cell, so text beyond ASCII has to come in through _cp; plain UTF-8 would
// spread an umlaut over two cells. The column just counts on, so a text too long for its row
// continues at the start of the next.
void Write(VideoState& v, int row, int col, std::string_view cp437, std::uint8_t attr) {
  for (char c : cp437) Put(v, row, col++, static_cast<std::uint8_t>(c), attr);
}

// The hidden cursor matters to the tests that compare exact bytes: a frame then ends with its last
// cell and no move back to a cursor. Tests that want one call ShowCursor.
VideoState Blank(std::uint8_t attr = 0x07) {
  VideoState v;
  for (int i = 0; i < kScreenCells; ++i) Put(v, i / kScreenColumns, i % kScreenColumns, ' ', attr);
  v.cursorFirst = 0x20;  // hidden
  v.cursorLast = 0;
  return v;
}

// Every character of code page 437 and every attribute somewhere on the screen.
VideoState Busy() {
  VideoState v = Blank();
  // 7 and 37 are odd, so their multiples modulo 256 pass through all byte values: 256 cells
  // suffice for the characters and 3 * 256 = 768 for the attributes, which change at each third
  // cell. The screen has 2000.
  for (int i = 0; i < kScreenCells; ++i)
    Put(v, i / kScreenColumns, i % kScreenColumns, static_cast<std::uint8_t>(i * 7),
        static_cast<std::uint8_t>((i / 3) * 37));
  return v;
}

// A session: the console's enter sequence, then frames.
struct Session {
  // Both live as long as the session because a frame holds just the differences from the one
  // before: its bytes make sense only on the terminal that received the earlier ones.
  VTermEmulator term;
  Renderer renderer;
  explicit Session(platform::RenderOptions options = {}) : renderer(options) { term.Feed(platform::kEnterSequence); }
  // Feeds the emulator and also returns the bytes, so a test can check the picture and its cost.
  // An empty string means the renderer found nothing to do.
  std::string Frame(const VideoState& v) {
    std::string out;
    renderer.Render(v, out);
    term.Feed(out);
    return out;
  }
};

TEST(Renderer, FullFrameShowsEveryCell) {
  Session s;
  VideoState v = Busy();
  std::string out = s.Frame(v);
  EXPECT_EQ(CompareCells(s.term, v), "");
  // rfind with position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u) << "frame starts synchronized output";
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
}

TEST(Renderer, UnchangedFrameWritesNothing) {
  Session s;
  VideoState v = Busy();
  s.Frame(v);
  // The cursor is still hidden here, as Busy starts from Blank; the second half of the test
  // repeats the check with a shown one.
  EXPECT_EQ(s.Frame(v), "");
  v.cursorFirst = 6;
  v.cursorLast = 7;
  v.cursorRow = 3;
  v.cursorCol = 4;
  // The cells are the same as before, so these bytes come from the cursor alone.
  EXPECT_NE(s.Frame(v), "");
  EXPECT_EQ(s.Frame(v), "") << "a shown cursor that stays needs nothing either";
}

TEST(Renderer, SecondFrameAfterSmallChanges) {
  Session s;
  VideoState v = Busy();
  s.Frame(v);
  using namespace platform::literals;
  Write(v, 5, 10, "Börse ═╗"_cp, 0x1E);
  Put(v, 24, 79, 0xDB, 0x4F);  // the bottom-right cell: no scrolling
  Put(v, 0, 0, 'X', 0x8C);     // blinking
  std::string out = s.Frame(v);
  EXPECT_EQ(CompareCells(s.term, v), "");
  // A repaint would take at least one byte for each of the 2000 cells, so this bound shows that
  // just the ten changed cells and the moves between them were sent.
  EXPECT_LT(out.size(), 120u);
}

void ShowCursor(VideoState& v, int row, int col) {
  v.cursorFirst = 6;  // underline
  v.cursorLast = 7;
  v.cursorRow = row;
  v.cursorCol = col;
}

// Small changes on a blank screen: the exact bytes, where the shortest way to reach the
// next changed cell matters. Small frames go out without synchronized output and
// without hiding the cursor.
TEST(Renderer, ShortestBytesForSmallChanges) {
  using namespace platform::literals;
  // The first frame draws what before leaves on a blank screen; after then changes the same state,
  // and bytes is the whole second frame. Terminal positions count from 1, so row 12, column 40 is
  // 13;41. Attribute 0x07 is still set from the first frame, which is why most cases show no
  // colour sequence.
  struct Case {
    const char* name;
    void (*before)(VideoState&);
    void (*after)(VideoState&);
    std::string_view bytes;
  } cases[] = {
      {"one cell: its position, colours and glyph", [](VideoState&) {},
       [](VideoState& v) { Put(v, 12, 40, 'A', 0x1F); }, "\x1b[13;41H\x1b[97;44mA"},
      {"a run in one colour: one move, one colour", [](VideoState&) {},
       [](VideoState& v) { Write(v, 12, 40, "AB", 0x1F); }, "\x1b[13;41H\x1b[97;44mAB"},
      {"a cell in between in the same colours is written again", [](VideoState&) {},
       [](VideoState& v) {
         // Writing the blank at column 11 again costs one byte, the move ESC [ C three.
         Put(v, 3, 10, 'X', 0x07);
         Put(v, 3, 12, 'Y', 0x07);
       },
       "\x1b[4;11HX Y"},
      {"a cell in between in other colours is moved over", [](VideoState& v) { Put(v, 3, 11, '#', 0x1F); },
       [](VideoState& v) {
         // Writing the '#' again would need its colours and then those of 'Y', far more than the
         // three bytes of the move.
         Put(v, 3, 10, 'X', 0x07);
         Put(v, 3, 12, 'Y', 0x07);
       },
       "\x1b[4;11HX\x1b[CY"},
      {"a cell in between in the next cell's colours: those colours first",
       [](VideoState& v) { Put(v, 3, 11, '#', 0x1F); },
       [](VideoState& v) {
         // 'Y' needs the new colours in any case, so setting them one cell early makes '#' a
         // single byte, against three for the move.
         Put(v, 3, 10, 'X', 0x07);
         Put(v, 3, 12, 'Y', 0x1F);
       },
       "\x1b[4;11HX\x1b[97;44m#Y"},
      {"cells in between longer than the move", [](VideoState& v) { Write(v, 3, 11, "══"_cp, 0x07); },
       [](VideoState& v) {
         // Each of the two line glyphs takes three bytes in UTF-8, six together, while ESC [ 2 C
         // takes four.
         Put(v, 3, 10, 'X', 0x07);
         Put(v, 3, 13, 'Y', 0x07);
       },
       "\x1b[4;11HX\x1b[2CY"},
      {"far to the right: one relative move", [](VideoState&) {},
       [](VideoState& v) {
         // Writing 'X' leaves the cursor at column 11, so the distance to column 30 is 19, not 20.
         Put(v, 3, 10, 'X', 0x07);
         Put(v, 3, 30, 'Y', 0x07);
       },
       "\x1b[4;11HX\x1b[19CY"},
      {"the cursor two cells back: backspaces", [](VideoState& v) { ShowCursor(v, 0, 0); },
       [](VideoState& v) {
         // After 'X' the cursor stands at column 11 and belongs at 9: two backspaces are two
         // bytes, ESC [ 2 D would be four.
         ShowCursor(v, 3, 9);
         Put(v, 3, 10, 'X', 0x07);
       },
       "\x1b[4;11HX\b\b"},
      {"the cursor at the start of the row: carriage return", [](VideoState& v) { ShowCursor(v, 0, 0); },
       [](VideoState& v) {
         ShowCursor(v, 5, 0);
         Put(v, 5, 40, 'X', 0x07);
       },
       "\x1b[6;41HX\r"},
      {"straight down: one relative move", [](VideoState&) {},
       [](VideoState& v) {
         // 'X' leaves the cursor at column 41, exactly above 'Y', so moving down two rows is
         // enough and no column has to be given.
         Put(v, 5, 40, 'X', 0x07);
         Put(v, 7, 41, 'Y', 0x07);
       },
       "\x1b[6;41HX\x1b[2BY"},
      {"rows around the cursor's: its row last, it stays in place", [](VideoState& v) { ShowCursor(v, 5, 41); },
       [](VideoState& v) {
         // From row 5, column 41 the way goes down two, back one, 'X', up two, back one, 'Y'. That
         // ends at row 5, column 41 again, so the cursor needs no closing move; drawing row 5
         // first would need one.
         Put(v, 7, 40, 'X', 0x07);
         Put(v, 5, 40, 'Y', 0x07);
       },
       "\x1b[2B\bX\x1b[2A\bY"},
      {"far up in the same column: to the row by number", [](VideoState& v) { ShowCursor(v, 3, 41); },
       [](VideoState& v) {
         // Going back up 17 rows would be ESC [ 17 A, five bytes; naming the row, ESC [ 4 d, takes
         // four and keeps the column.
         Put(v, 20, 40, 'X', 0x07);
         Put(v, 3, 40, 'Y', 0x07);
       },
       "\x1b[17B\bX\x1b[4d\bY"},
      {"the cursor visible while a small frame changes", [](VideoState& v) { ShowCursor(v, 10, 10); },
       [](VideoState& v) { Put(v, 0, 0, 'Q', 0x07); }, "\x1b[HQ\x1b[11;11H"},
  };
  for (const Case& c : cases) {
    Session s;
    VideoState v = Blank(0x07);
    c.before(v);
    s.Frame(v);
    c.after(v);
    // The comparison is exact, so a renderer that picks another path fails here even if the
    // picture is right; the cell comparison below tells the two kinds of failure apart.
    EXPECT_EQ(s.Frame(v), c.bytes) << c.name;
    EXPECT_EQ(CompareCells(s.term, v), "") << c.name;
    // Where a hidden cursor stands is of no account, so its position is checked only for the cases
    // that show it.
    if (!platform::CursorShapeHidden(v.cursorFirst)) {
      EXPECT_TRUE(s.term.cursorVisible) << c.name;
      EXPECT_EQ(s.term.Cursor().row, v.cursorRow) << c.name;
      EXPECT_EQ(s.term.Cursor().col, v.cursorCol) << c.name;
    }
  }
}

// A frame that might reach the terminal in pieces: synchronized output, and the cursor
// hidden until the cells are drawn.
TEST(Renderer, LargeFramesSynchronizedWithTheCursorHidden) {
  for (bool synchronized : {true, false}) {
    Session s(platform::RenderOptions{false, synchronized});
    VideoState v = Blank();
    ShowCursor(v, 10, 10);
    // This frame makes the cursor visible on the terminal; otherwise the next one would have
    // nothing to hide.
    s.Frame(v);
    VideoState busy = Busy();
    // Busy brings a hidden cursor of its own. Taking over shape and position leaves the cells as
    // the only difference, so the hide and show sequences must come from the size of the frame.
    busy.cursorFirst = v.cursorFirst;
    busy.cursorLast = v.cursorLast;
    busy.cursorRow = 10;
    busy.cursorCol = 10;
    std::string out = s.Frame(busy);
    // The two nest: synchronized output opens first and closes last, so that the cursor's
    // vanishing and return also fall inside it.
    const std::string_view begin = synchronized ? "\x1b[?2026h\x1b[?25l" : "\x1b[?25l";
    const std::string_view end = synchronized ? "\x1b[?25h\x1b[?2026l" : "\x1b[?25h";
    EXPECT_TRUE(out.starts_with(begin)) << synchronized;
    EXPECT_TRUE(out.ends_with(end)) << synchronized;
    // Searching from index 1 passes over the opening sequence and finds a second one, if the frame
    // were split into several synchronized parts.
    EXPECT_EQ(out.find("\x1b[?2026h", 1), std::string::npos);
    EXPECT_EQ(CompareCells(s.term, busy), "");
    EXPECT_TRUE(s.term.cursorVisible);
  }
}

TEST(Renderer, SgrOnlyWhereTheAttributeChanges) {
  Session s;
  VideoState v = Blank(0x07);
  s.Frame(v);
  Write(v, 3, 0, "abc", 0x1F);
  Write(v, 3, 3, "def", 0x1E);  // only the foreground changes
  std::string out = s.Frame(v);
  // 0x1F and 0x1E share the blue background, so between the runs just the foreground may appear:
  // 93, with no 44 beside it.
  EXPECT_NE(out.find("abc\x1b[93mdef"), std::string::npos) << out;
  EXPECT_EQ(CompareCells(s.term, v), "");
}

TEST(Renderer, DosColourOrderBecomesAnsiOrder) {
  Session s;
  VideoState v = Blank();
  // The background has three bits, hence c & 7; bit 7 stays clear and nothing blinks. Colour 9,
  // for instance, gives 0x19, light blue on blue.
  for (int c = 0; c < 16; ++c) Put(v, 0, c, '#', static_cast<std::uint8_t>(c | ((c & 7) << 4)));
  s.Frame(v);
  EXPECT_EQ(CompareCells(s.term, v), "");
  // Blue (DOS 1) is ANSI 4, brown (DOS 6) is ANSI 3, yellow (DOS 14) is ANSI 11.
  EXPECT_EQ(s.term.Cell(0, 1).fg.indexed.idx, 4);
  EXPECT_EQ(s.term.Cell(0, 6).fg.indexed.idx, 3);
  EXPECT_EQ(s.term.Cell(0, 14).fg.indexed.idx, 11);
  EXPECT_EQ(s.term.Cell(0, 1).bg.indexed.idx, 4);
}

TEST(Renderer, TruecolorUsesTheEgaPalette) {
  Session s(platform::RenderOptions{true, true});
  VideoState v = Blank();
  Put(v, 2, 2, 'x', 0x16);  // brown on blue
  Put(v, 2, 3, 'y', 0x7E);  // yellow on light grey
  s.Frame(v);
  // A colour that is not RGB becomes -1, which equals no expected value, so an indexed colour
  // cannot pass by chance.
  auto rgb = [](const VTermColor& c) {
    return VTERM_COLOR_IS_RGB(&c) ? (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue : -1;
  };
  // Brown is the exception of the EGA palette: its green is halved to 0x55, where the regular
  // pattern would give 0xAAAA00.
  EXPECT_EQ(rgb(s.term.Cell(2, 2).fg), 0xAA5500);
  EXPECT_EQ(rgb(s.term.Cell(2, 2).bg), 0x0000AA);
  EXPECT_EQ(rgb(s.term.Cell(2, 3).fg), 0xFFFF55);
  EXPECT_EQ(rgb(s.term.Cell(2, 3).bg), 0xAAAAAA);
  // This cell was never touched after Blank, so ordinary grey text has to be sent as RGB too.
  EXPECT_EQ(rgb(s.term.Cell(0, 0).fg), 0xAAAAAA);
}

TEST(Renderer, CursorPositionShapeAndVisibility) {
  Session s;
  VideoState v = Blank();
  struct Case {
    const char* name;
    std::uint8_t mode, first, last;
    bool visible;
    int shape;
  } cases[] = {
      {"normal", 3, 6, 7, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {"insert", 3, 5, 7, true, VTERM_PROP_CURSORSHAPE_BAR_LEFT},
      {"block", 3, 0, 7, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {"hidden", 3, 0x20, 0, false, -1},
      {"mono normal", 7, 11, 12, true, VTERM_PROP_CURSORSHAPE_UNDERLINE},
      {"mono insert", 7, 9, 12, true, VTERM_PROP_CURSORSHAPE_BAR_LEFT},
      {"mono block", 7, 0, 12, true, VTERM_PROP_CURSORSHAPE_BLOCK},
      {"hidden again", 3, 0x26, 7, false, -1},
  };
  // Row and column differ for each case, from 1 and 2 up to 8 and 16, so each change of shape
  // comes together with a move.
  int row = 1;
  for (const Case& c : cases) {
    v.mode = c.mode;
    v.cursorFirst = c.first;
    v.cursorLast = c.last;
    v.cursorRow = row;
    v.cursorCol = 2 * row;
    s.Frame(v);
    EXPECT_EQ(s.term.cursorVisible, c.visible) << c.name;
    if (c.visible) {
      EXPECT_EQ(s.term.cursorShape, c.shape) << c.name;
      EXPECT_FALSE(s.term.cursorBlink) << c.name << ": steady";
      EXPECT_EQ(s.term.Cursor().row, row) << c.name;
      EXPECT_EQ(s.term.Cursor().col, 2 * row) << c.name;
    }
    ++row;
  }
}

TEST(Renderer, MonochromeModeShowsUnderlineAndInverse) {
  Session s;
  VideoState v = Blank();
  v.mode = 7;
  // In mode 7 attribute 0x01 is not blue but underlined text in normal grey, hence foreground
  // index 7 below.
  Write(v, 0, 0, "under", 0x01);
  Write(v, 0, 6, "inverse", 0x70);
  Write(v, 0, 14, "bright", 0x0F);
  Write(v, 0, 21, "blink", 0x87);
  s.Frame(v);
  EXPECT_EQ(CompareCells(s.term, v), "");
  EXPECT_TRUE(s.term.Cell(0, 0).attrs.underline);
  EXPECT_EQ(s.term.Cell(0, 0).fg.indexed.idx, 7);
  EXPECT_EQ(s.term.Cell(0, 6).bg.indexed.idx, 7);
  EXPECT_EQ(s.term.Cell(0, 6).fg.indexed.idx, 0);
  EXPECT_EQ(s.term.Cell(0, 14).fg.indexed.idx, 15);
  EXPECT_TRUE(s.term.Cell(0, 21).attrs.blink);
}

TEST(Renderer, InvalidateRepaintsEverything) {
  Session s;
  VideoState v = Busy();
  s.Frame(v);
  s.term.Feed("\x1b[0m\x1b[2Jgarbage\x1b[10;10Hmore");  // the terminal lost its picture
  // The renderer cannot know what was fed past it. Without this call it would compare v with its
  // own last frame, find them equal and write nothing.
  s.renderer.Invalidate();
  std::string out = s.Frame(v);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(CompareCells(s.term, v), "");
}

TEST(Renderer, BottomRightCellDoesNotScroll) {
  Session s;
  VideoState v = Blank();
  // Text in the top row serves as witness: a scroll by a single line would push it off the screen.
  Write(v, 0, 0, "top", 0x07);
  s.Frame(v);
  Write(v, 24, 77, "end", 0x70);
  s.Frame(v);
  // Now the corner is the only changed cell, reached by a move instead of at the end of a run.
  Put(v, 24, 79, '!', 0x70);
  s.Frame(v);
  EXPECT_EQ(CompareCells(s.term, v), "");
  EXPECT_EQ(s.term.Text(0).substr(0, 3), "top");
}

// Many frames of random changes (runs, single cells, cursor moves): the emulator always
// shows exactly the cell buffer.
TEST(Renderer, RandomFramesStayExact) {
  for (bool truecolor : {false, true}) {
    Session s(platform::RenderOptions{truecolor, true});
    // A fixed seed, so the frame number in a failure message leads back to the same frame.
    std::mt19937 rng(12345);
    VideoState v = Busy();
    for (int frame = 0; frame < 300; ++frame) {
      int changes = static_cast<int>(rng() % 12);
      for (int k = 0; k < changes; ++k) {
        int row = static_cast<int>(rng() % kScreenRows), col = static_cast<int>(rng() % kScreenColumns);
        int len = static_cast<int>(rng() % 20) + 1;
        // Three quarters of the runs share one attribute, so neighbouring changes often need no
        // colour sequence between them.
        std::uint8_t attr = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 0x1F);
        // The run stops at the right edge, since Put would carry it into the next row.
        for (int j = 0; j < len && col + j < kScreenColumns; ++j)
          Put(v, row, col + j, static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : 'a' + j), attr);
      }
      if (rng() % 3 == 0) {
        v.cursorRow = static_cast<int>(rng() % kScreenRows);
        v.cursorCol = static_cast<int>(rng() % kScreenColumns);
        v.cursorFirst = static_cast<std::uint8_t>(rng() % 2 ? 6 : 0x20);
      }
      s.Frame(v);
      if (!truecolor) {
        std::string diff = CompareCells(s.term, v);
        ASSERT_EQ(diff, "") << "frame " << frame;
      } else {
        // In truecolor just the characters are compared here, and the cursor below; the RGB values
        // have their own test, TruecolorUsesTheEgaPalette.
        for (int r = 0; r < kScreenRows; ++r)
          for (int c = 0; c < kScreenColumns; ++c)
            ASSERT_EQ(s.term.Char(r, c),
                      platform::kCp437ToUnicode[v.cells[static_cast<std::size_t>(r * kScreenColumns + c) * 2]])
                << "frame " << frame << " row " << r << " col " << c;
      }
      if (!platform::CursorShapeHidden(v.cursorFirst)) {
        ASSERT_EQ(s.term.Cursor().row, v.cursorRow) << "frame " << frame;
        ASSERT_EQ(s.term.Cursor().col, v.cursorCol) << "frame " << frame;
      }
    }
  }
}

// A screen as the program draws them: a background with windows of one colour each, on
// which glyphs of every kind stand.
std::uint8_t RandomGlyph(std::mt19937& rng) {
  // The kinds differ in what they cost to write, one byte or up to three, and so tip the choice
  // between writing a cell again and moving over it. The default also yields control codes, which
  // must appear as glyphs.
  switch (rng() % 4) {
    case 0: return ' ';
    case 1: return static_cast<std::uint8_t>('0' + rng() % 43);  // digits, letters
    case 2: return static_cast<std::uint8_t>(0xB0 + rng() % 48);  // box drawing: 3 bytes
    default: return static_cast<std::uint8_t>(rng());
  }
}
// Mostly a small set, so that equal colours meet often; one draw in eight takes any byte, blinking
// and equal foreground and background included.
std::uint8_t RandomAttr(std::mt19937& rng) {
  static constexpr std::uint8_t kAttrs[] = {0x07, 0x1F, 0x1E, 0x4E, 0x70, 0x8C, 0x0F};
  return rng() % 8 == 0 ? static_cast<std::uint8_t>(rng()) : kAttrs[rng() % std::size(kAttrs)];
}
std::uint8_t AttrAt(const VideoState& v, int row, int col) {
  return v.cells[static_cast<std::size_t>(row * kScreenColumns + col) * 2 + 1];
}
// Up to five windows, later ones over earlier ones. The far edges are clipped: a window from row
// 20 with height 15 would end at 35 and stops at 25. Two thirds of a window's cells are blanks.
VideoState RandomScreen(std::mt19937& rng) {
  VideoState v = Blank();
  for (int w = static_cast<int>(rng() % 6); w > 0; --w) {
    const int top = static_cast<int>(rng() % kScreenRows), left = static_cast<int>(rng() % kScreenColumns);
    const int bottom = std::min(kScreenRows, top + 1 + static_cast<int>(rng() % 15));
    const int right = std::min(kScreenColumns, left + 1 + static_cast<int>(rng() % 60));
    const std::uint8_t attr = RandomAttr(rng);
    for (int r = top; r < bottom; ++r)
      for (int c = left; c < right; ++c) Put(v, r, c, rng() % 3 ? ' ' : RandomGlyph(rng), attr);
  }
  return v;
}
void RandomCursor(VideoState& v, std::mt19937& rng) {
  static constexpr std::uint8_t kFirst[] = {6, 5, 0, 0x20};
  v.cursorFirst = kFirst[rng() % 4];
  v.cursorLast = 7;
  v.cursorRow = static_cast<int>(rng() % kScreenRows);
  v.cursorCol = static_cast<int>(rng() % kScreenColumns);
}

// Pairs of frames, each from a fresh terminal: whatever way the renderer chose to reach
// the changed cells (moves of every kind, cells in between written again, only the
// colours that changed), the terminal shows exactly the second frame, with the cursor in
// its place.
TEST(Renderer, RandomFramePairsShowTheSecondFrame) {
  using Change = void (*)(VideoState&, std::mt19937&);
  auto random = [](std::mt19937& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The patterns are plain function pointers, so their lambdas cannot capture. A static variable
  // can be used without capture, which a local one such as random could not.
  static decltype(random) pick = random;
  struct Pattern {
    const char* name;
    Change change;
  } patterns[] = {
      {"scattered cells",
       [](VideoState& v, std::mt19937& rng) {
         // Cells may be hit twice or get the value they had; the renderer has to cope with both.
         // Two thirds keep their attribute.
         for (int k = 1 + pick(rng, 30); k > 0; --k) {
           const int r = pick(rng, kScreenRows), c = pick(rng, kScreenColumns);
           Put(v, r, c, RandomGlyph(rng), rng() % 3 ? AttrAt(v, r, c) : RandomAttr(rng));
         }
       }},
      {"short runs with short gaps in a row",
       [](VideoState& v, std::mt19937& rng) {
         for (int rows = 1 + pick(rng, 4); rows > 0; --rows) {
           const int r = pick(rng, kScreenRows);
           // Runs of one to six cells with gaps of one to four, just around the lengths where
           // writing the gap again and moving over it cost about the same.
           for (int c = pick(rng, 20); c < kScreenColumns; c += 1 + pick(rng, 4))
             for (int len = 1 + pick(rng, 6); len > 0 && c < kScreenColumns; --len, ++c)
               Put(v, r, c, RandomGlyph(rng), rng() % 4 ? AttrAt(v, r, c) : RandomAttr(rng));
         }
       }},
      {"columns changing together on several rows",
       [](VideoState& v, std::mt19937& rng) {
         // The widest layout starts at column 39 with width 7 and step 15, so its third block ends
         // before column 77 and still fits the row. Equal columns on several rows invite vertical
         // moves.
         const int width = 3 + pick(rng, 5), first = pick(rng, 40), step = width + 1 + pick(rng, 8);
         for (int rows = 5; rows > 0; --rows) {
           const int r = pick(rng, kScreenRows);
           for (int c0 = first; c0 + width <= kScreenColumns && c0 < first + 3 * step; c0 += step)
             for (int c = c0; c < c0 + width; ++c)
               if (rng() % 4) Put(v, r, c, static_cast<std::uint8_t>('0' + pick(rng, 10)), AttrAt(v, r, c));
         }
       }},
      {"colours only",
       [](VideoState& v, std::mt19937& rng) {
         for (int k = 1 + pick(rng, 10); k > 0; --k) {
           const int r = pick(rng, kScreenRows), c0 = pick(rng, kScreenColumns);
           const std::uint8_t attr = RandomAttr(rng);
           // The limit is drawn anew at each step, so the run ends once a draw falls to c or
           // below: at least one cell, at most twelve. The glyphs stay, and a change of attribute
           // alone must be noticed.
           for (int c = c0; c < std::min(kScreenColumns, c0 + 1 + pick(rng, 12)); ++c)
             v.cells[static_cast<std::size_t>(r * kScreenColumns + c) * 2 + 1] = attr;
         }
       }},
      {"multi-byte glyphs in runs and in between",
       [](VideoState& v, std::mt19937& rng) {
         // Characters 0x80 to 0xDF are all beyond ASCII, so each takes at least two bytes, and
         // writing cells again is seldom cheap.
         const int r = pick(rng, kScreenRows);
         for (int c = 0; c < kScreenColumns; ++c)
           Put(v, r, c, static_cast<std::uint8_t>(0x80 + pick(rng, 96)), rng() % 6 ? 0x07 : 0x1E);
       }},
      {"the edges of the screen",
       [](VideoState& v, std::mt19937& rng) {
         for (int k = 1 + pick(rng, 12); k > 0; --k) {
           const bool row = rng() % 2;
           const int r = row ? (rng() % 2 ? 0 : kScreenRows - 1) : pick(rng, kScreenRows);
           const int c = row ? pick(rng, kScreenColumns) : (rng() % 2 ? 0 : kScreenColumns - 1);
           Put(v, r, c, RandomGlyph(rng), rng() % 2 ? AttrAt(v, r, c) : RandomAttr(rng));
         }
         // The corner is always drawn, as it is the cell where a careless write would scroll the
         // screen.
         Put(v, kScreenRows - 1, kScreenColumns - 1, RandomGlyph(rng), RandomAttr(rng));
       }},
      {"most of the screen",
       [](VideoState& v, std::mt19937& rng) {
         // The draws repeat cells, so 1500 of them reach a little over half of the 2000, enough
         // for a large frame.
         for (int k = 1500; k > 0; --k)
           Put(v, pick(rng, kScreenRows), pick(rng, kScreenColumns), RandomGlyph(rng), RandomAttr(rng));
       }},
  };
  for (const Pattern& p : patterns) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      std::mt19937 rng(seed);
      // A new terminal for each seed: a failure belongs to this one pair of frames and not to
      // something left by an earlier pair.
      Session s;
      VideoState v = RandomScreen(rng);
      RandomCursor(v, rng);
      s.Frame(v);
      p.change(v, rng);
      // In the other half of the pairs the cursor stays where it was, and drawing the cells must
      // still bring it back there.
      if (rng() % 2) RandomCursor(v, rng);
      s.Frame(v);
      ASSERT_EQ(CompareCells(s.term, v), "") << p.name << ", seed " << seed;
      ASSERT_EQ(s.term.cursorVisible, !platform::CursorShapeHidden(v.cursorFirst)) << p.name << ", seed " << seed;
      if (s.term.cursorVisible) {
        ASSERT_EQ(s.term.Cursor().row, v.cursorRow) << p.name << ", seed " << seed;
        ASSERT_EQ(s.term.Cursor().col, v.cursorCol) << p.name << ", seed " << seed;
      }
    }
  }
}

TEST(Renderer, CursorStyleForShapes) {
  using platform::CursorStyle;
  using platform::CursorStyleFor;
  EXPECT_EQ(CursorStyleFor(3, 6, 7), CursorStyle::kUnderline);
  EXPECT_EQ(CursorStyleFor(3, 5, 7), CursorStyle::kBar);
  EXPECT_EQ(CursorStyleFor(3, 0, 7), CursorStyle::kBlock);
  EXPECT_EQ(CursorStyleFor(3, 4, 7), CursorStyle::kBlock);
  EXPECT_EQ(CursorStyleFor(7, 11, 12), CursorStyle::kUnderline);
  EXPECT_EQ(CursorStyleFor(7, 9, 12), CursorStyle::kBar);
  EXPECT_EQ(CursorStyleFor(7, 0, 12), CursorStyle::kBlock);
}

}  // namespace
}  // namespace kurvan::testing
