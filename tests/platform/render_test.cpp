// The renderer: its bytes, fed to a terminal emulator, show exactly the cell buffer.
#include "platform/render.h"

#include <gtest/gtest.h>

#include <cstdint>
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

void Put(VideoState& v, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  const std::size_t i = static_cast<std::size_t>(row * kScreenColumns + col) * 2;
  v.cells[i] = ch;
  v.cells[i + 1] = attr;
}

void Write(VideoState& v, int row, int col, std::string_view cp437, std::uint8_t attr) {
  for (char c : cp437) Put(v, row, col++, static_cast<std::uint8_t>(c), attr);
}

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
  for (int i = 0; i < kScreenCells; ++i)
    Put(v, i / kScreenColumns, i % kScreenColumns, static_cast<std::uint8_t>(i * 7),
        static_cast<std::uint8_t>((i / 3) * 37));
  return v;
}

// A session: the console's enter sequence, then frames.
struct Session {
  VTermEmulator term;
  Renderer renderer;
  explicit Session(platform::RenderOptions options = {}) : renderer(options) { term.Feed(platform::kEnterSequence); }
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
  EXPECT_EQ(out.rfind("\x1b[?2026h", 0), 0u) << "frame starts synchronized output";
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
}

TEST(Renderer, UnchangedFrameWritesNothing) {
  Session s;
  VideoState v = Busy();
  s.Frame(v);
  EXPECT_EQ(s.Frame(v), "");
  v.cursorFirst = 6;
  v.cursorLast = 7;
  v.cursorRow = 3;
  v.cursorCol = 4;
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
  EXPECT_LT(out.size(), 120u);
}

TEST(Renderer, OneCellChangeWritesThatCellOnly) {
  Session s;
  VideoState v = Blank(0x07);
  s.Frame(v);
  Put(v, 12, 40, 'A', 0x1F);
  std::string out = s.Frame(v);
  EXPECT_EQ(out, "\x1b[?2026h\x1b[13;41H\x1b[97;44mA\x1b[?2026l");
  EXPECT_EQ(CompareCells(s.term, v), "");
  // A neighbour in the same colours: the cursor is there already.
  Put(v, 12, 41, 'B', 0x1F);
  EXPECT_EQ(s.Frame(v), "\x1b[?2026hB\x1b[?2026l");
}

TEST(Renderer, SgrOnlyWhereTheAttributeChanges) {
  Session s;
  VideoState v = Blank(0x07);
  s.Frame(v);
  Write(v, 3, 0, "abc", 0x1F);
  Write(v, 3, 3, "def", 0x1E);  // only the foreground changes
  std::string out = s.Frame(v);
  EXPECT_NE(out.find("abc\x1b[93mdef"), std::string::npos) << out;
  EXPECT_EQ(CompareCells(s.term, v), "");
}

TEST(Renderer, DosColourOrderBecomesAnsiOrder) {
  Session s;
  VideoState v = Blank();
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
  auto rgb = [](const VTermColor& c) {
    return VTERM_COLOR_IS_RGB(&c) ? (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue : -1;
  };
  EXPECT_EQ(rgb(s.term.Cell(2, 2).fg), 0xAA5500);
  EXPECT_EQ(rgb(s.term.Cell(2, 2).bg), 0x0000AA);
  EXPECT_EQ(rgb(s.term.Cell(2, 3).fg), 0xFFFF55);
  EXPECT_EQ(rgb(s.term.Cell(2, 3).bg), 0xAAAAAA);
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

TEST(Renderer, CursorHiddenWhileCellsChange) {
  Session s;
  VideoState v = Blank();
  v.cursorFirst = 6;
  v.cursorLast = 7;
  v.cursorRow = 10;
  v.cursorCol = 10;
  s.Frame(v);
  Put(v, 0, 0, 'Q', 0x07);
  std::string out = s.Frame(v);
  EXPECT_EQ(out, "\x1b[?2026h\x1b[?25l\x1b[HQ\x1b[11;11H\x1b[?25h\x1b[?2026l");
  EXPECT_TRUE(s.term.cursorVisible);
}

TEST(Renderer, MonochromeModeShowsUnderlineAndInverse) {
  Session s;
  VideoState v = Blank();
  v.mode = 7;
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
  s.renderer.Invalidate();
  std::string out = s.Frame(v);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(CompareCells(s.term, v), "");
}

TEST(Renderer, BottomRightCellDoesNotScroll) {
  Session s;
  VideoState v = Blank();
  Write(v, 0, 0, "top", 0x07);
  s.Frame(v);
  Write(v, 24, 77, "end", 0x70);
  s.Frame(v);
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
    std::mt19937 rng(12345);
    VideoState v = Busy();
    for (int frame = 0; frame < 300; ++frame) {
      int changes = static_cast<int>(rng() % 12);
      for (int k = 0; k < changes; ++k) {
        int row = static_cast<int>(rng() % kScreenRows), col = static_cast<int>(rng() % kScreenColumns);
        int len = static_cast<int>(rng() % 20) + 1;
        std::uint8_t attr = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 0x1F);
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
