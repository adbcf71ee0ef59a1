// The screen and keyboard layer.
#include "tui/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/exitchain.h"
#include "platform/memory.h"
#include "platform/vectors.h"
#include "platform/video.h"
#include "support/harness.h"

namespace kurvan::tui {
namespace {

using testing::ScreenAttr;
using testing::ScreenChar;
using testing::ScreenText;

// The harness is a member, so it exists before the constructor body runs and InitScreen finds its
// machine. ReadKeyChar keeps the second half of an extended key between calls; clearing it stops a
// test that ended after the first half from passing a scan code on to the next.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    InitScreen();
    ClearPendingScan();
  }
  testing::Harness h;
};

std::string Blank(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// ---------------------------------------------------------------------------------------
// Module state

TEST_F(ScreenTest, InitialisationSetsTheLayerState) {
  EXPECT_TRUE(BreakCheck);
  EXPECT_TRUE(ColourMapping);
  EXPECT_EQ(ScreenInfo.mode, 3);
  EXPECT_EQ(ScreenInfo.Columns, 80);
  EXPECT_EQ(ScreenInfo.Rows, 25);
  EXPECT_TRUE(ScreenInfo.textMode);
  EXPECT_FALSE(ScreenInfo.lines43);
  EXPECT_FALSE(ScreenInfo.snowWait);
  EXPECT_EQ(ScreenInfo.displayClass, DisplayClass::VGA);
  // The rectangle is kept counted from 0, while SetTextWindow and the cursor calls count from 1.
  EXPECT_EQ(TextWindowRect.left, 0);
  EXPECT_EQ(TextWindowRect.top, 0);
  EXPECT_EQ(TextWindowRect.right, 79);
  EXPECT_EQ(TextWindowRect.bottom, 24);
  // The order is top left, bottom left, top right, bottom right, horizontal, vertical. DrawFrame
  // depends on it.
  const std::array<std::uint8_t, 6> border = {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};
  EXPECT_EQ(BorderChars, border);
  // The index is a colour from 0 to 15: 0 and 1 stay, 2 to 13 become 7, and 14 and 15 become 15.
  const std::array<std::uint8_t, 16> mono = {0, 1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 15, 15};
  EXPECT_EQ(MonoMapTable, mono);
}

TEST_F(ScreenTest, CurrentAttrIsTheAttributeUnderTheCursor) {
  // The video state counts from 0, so row 4 and column 9 are the cell that PaintCells calls row 5,
  // column 10. InitScreen has to run again to pick the attribute up.
  platform::Video().cursorRow = 4;
  platform::Video().cursorCol = 9;
  PaintCells(1, 5, 10, 0x1E);
  InitScreen();
  EXPECT_EQ(CurrentAttr, 0x1E);
}

TEST_F(ScreenTest, MonochromeDisplayIsDetectedAndItsCursorRepaired) {
  platform::Video().mode = 7;  // as left by a BIOS with a colour-form cursor 6-7
  platform::Video().cursorFirst = 6;
  platform::Video().cursorLast = 7;
  InitScreen();
  EXPECT_EQ(ScreenInfo.mode, 7);
  EXPECT_EQ(ScreenInfo.displayClass, DisplayClass::Monochrome);
  EXPECT_EQ(CursorFirstLine(), 11);
  EXPECT_EQ(CursorLastLine(), 12);
}

TEST_F(ScreenTest, SetBackgroundReplacesBitsFourToSix) {
  // 0x9E has bit 7 set, background 1 and foreground 14. Putting in background 2 gives 0xAE, and
  // 0x0F is reduced to 7, giving 0xFE. Bit 7 and the foreground survive both calls.
  CurrentAttr = 0x9E;
  SetBackground(2);
  EXPECT_EQ(CurrentAttr, 0xAE);
  SetBackground(0x0F);  // only the colour 0-7 counts
  EXPECT_EQ(CurrentAttr, 0xFE);
}

// ---------------------------------------------------------------------------------------
// MapAttr

TEST_F(ScreenTest, MapAttrTable) {
  // In modes 0 and 2 each half goes through MonoMapTable alone: 0x1E becomes 1 and 15, so 0x1F,
  // and 0x4A becomes 7 and 7. In mode 7 the outcome is one of normal, inverse, underlined or
  // black. For 0x8F the upper half is 8, which the table turns into 7, so the result is inverse
  // with bit 7 put back: 0xF0.
  struct Case {
    std::uint8_t mode;
    bool mapping;
    std::uint8_t in, out;
  } const cases[] = {
      // Colour mode 3: unchanged.
      {3, true, 0x1F, 0x1F}, {3, true, 0x71, 0x71}, {3, true, 0x00, 0x00}, {3, true, 0xCE, 0xCE},
      // Monochrome mode 7.
      {7, true, 0x1F, 0x0F},  // white on blue
      {7, true, 0x71, 0x70},  // blue on light grey: inverse
      {7, true, 0x00, 0x00},  // black on black stays
      {7, true, 0x8F, 0xF0},  // bit 7 kept (here with inverse)
      {7, true, 0x9F, 0xF0},  // a blinking background is light grey: inverse, bit 7 kept
      {7, true, 0x80, 0xF0},
      {7, true, 0x07, 0x07}, {7, true, 0x70, 0x70},
      {7, true, 0x4E, 0x70},  // yellow on red: background light grey, so inverse
      {7, true, 0x17, 0x07},  // light grey on blue
      {7, true, 0x10, 0x70},  // black foreground: inverse
      {7, true, 0x01, 0x01},  // underline stays
      // Black-and-white modes 0 and 2: the table on both halves.
      {2, true, 0x1E, 0x1F}, {2, true, 0x4A, 0x77}, {0, true, 0x2C, 0x77}, {2, true, 0xF1, 0xF1},
      // Mapping off: unchanged in every mode.
      {7, false, 0x1F, 0x1F}, {2, false, 0x4A, 0x4A},
  };
  for (const auto& c : cases) {
    platform::SetVideoMode(c.mode);
    // Changing the mode at the platform does not by itself tell the layer; this call brings
    // ScreenInfo into line before MapAttr is asked.
    ReadVideoMode();
    ColourMapping = c.mapping;
    EXPECT_EQ(MapAttr(c.in), c.out) << "mode " << int(c.mode) << " mapping " << c.mapping << " attr 0x"
                                    << std::hex << int(c.in);
  }
}

// ---------------------------------------------------------------------------------------
// Direct writes

TEST_F(ScreenTest, ScreenWriteWritesCellsWithoutMovingTheCursor) {
  MoveCursorAbs(5, 5);
  ScreenWrite("Hallo", 3, 10, 0x1E);
  // Columns count from 1 and string positions from 0, so column 10 is position 9. The five letters
  // end in column 14, and column 15 must keep its old attribute.
  EXPECT_EQ(ScreenText(3).substr(9, 5), "Hallo");
  EXPECT_EQ(ScreenAttr(3, 10), 0x1E);
  EXPECT_EQ(ScreenAttr(3, 14), 0x1E);
  EXPECT_EQ(ScreenAttr(3, 15), 0x07);
  EXPECT_EQ(CursorColAbs(), 5);
  EXPECT_EQ(CursorRowAbs(), 5);
  // Control characters are cells like any other.
  ScreenWrite(std::string("\r\n\x07", 3), 4, 1, 0x07);
  EXPECT_EQ(ScreenChar(4, 1), '\r');
  EXPECT_EQ(ScreenChar(4, 3), 0x07);
}

TEST_F(ScreenTest, ScreenWriteOfAnEmptyStringChangesNothing) {
  // The whole cell array is compared, so a changed attribute anywhere would be noticed as well as
  // a changed character.
  const auto before = platform::Video().cells;
  ScreenWrite("", 10, 10, 0x4F);
  EXPECT_EQ(platform::Video().cells, before);
}

TEST_F(ScreenTest, ScreenWriteContinuesOnTheNextRowAndIsClippedAtTheLastCell) {
  // Columns 78 to 80 take three letters and the other two go on at column 1 of row 2.
  ScreenWrite("ABCDE", 1, 78, 0x1F);
  EXPECT_EQ(ScreenText(1).substr(77), "ABC");
  EXPECT_EQ(ScreenText(2).substr(0, 2), "DE");
  EXPECT_EQ(ScreenAttr(2, 2), 0x1F);

  const auto before = platform::Video().cells;
  ScreenWrite("XYZ-past-the-end", 25, 78, 0x2F);  // only three cells are left
  EXPECT_EQ(ScreenText(25).substr(77), "XYZ");
  // A cell is a character byte and an attribute byte, so the last three cells are six bytes. All
  // bytes before them must be as they were, which rules out a wrap to the top of the screen.
  EXPECT_TRUE(std::equal(before.begin(), before.end() - 6, platform::Video().cells.begin()));
  ScreenWrite("beyond", 26, 1, 0x2F);  // entirely past the screen: nothing
  ScreenWrite("before", 0, 1, 0x2F);   // entirely before it: nothing
  EXPECT_EQ(ScreenText(25).substr(77), "XYZ");
  EXPECT_EQ(ScreenText(1).substr(0, 6), Blank(6));
}

TEST_F(ScreenTest, WindowWriteIsRelativeToTheWindowAndMapsTheAttribute) {
  SetTextWindow(11, 6, 30, 10);
  // Column 1, row 1 of the window is screen column 11, row 6. Column 15 in row 2 is therefore
  // screen column 25, position 24 in the row text.
  WindowWrite("in", 1, 1, 0x1F);
  EXPECT_EQ(ScreenText(6).substr(10, 2), "in");
  EXPECT_EQ(ScreenAttr(6, 11), 0x1F);
  WindowWrite("beyond the window's right edge", 2, 15, 0x1F);  // not clipped to the window
  EXPECT_EQ(ScreenText(7).substr(24, 10), "beyond the");
  platform::SetVideoMode(7);
  ReadVideoMode();
  SetTextWindow(11, 6, 30, 10);
  WindowWrite("m", 1, 1, 0x1F);
  EXPECT_EQ(ScreenAttr(6, 11), 0x0F);
}

TEST_F(ScreenTest, PaintCellsChangesOnlyAttributes) {
  // Two letters fit at the end of row 2 and the rest starts row 3. Painting four cells from the
  // same place covers columns 79 and 80, then 1 and 2, and stops short of column 3.
  ScreenWrite("abcdef", 2, 79, 0x07);
  PaintCells(4, 2, 79, 0x4E);
  EXPECT_EQ(ScreenAttr(2, 79), 0x4E);
  EXPECT_EQ(ScreenAttr(3, 2), 0x4E);
  EXPECT_EQ(ScreenAttr(3, 3), 0x07);
  EXPECT_EQ(ScreenText(3).substr(0, 4), "cdef");
  PaintCells(0, 5, 1, 0x4E);
  EXPECT_EQ(ScreenAttr(5, 1), 0x07);
  // Ten cells are asked for and three are left on the screen.
  PaintCells(10, 25, 78, 0x4E);  // clipped at the last cell
  EXPECT_EQ(ScreenAttr(25, 80), 0x4E);
}

// ---------------------------------------------------------------------------------------
// Cell buffers

TEST_F(ScreenTest, SaveRectAndRestoreRectRoundTrip) {
  ScreenWrite("0123456789", 5, 1, 0x1F);
  ScreenWrite("abcdefghij", 6, 1, 0x2E);
  const std::size_t before = platform::MemAvail();
  CellBuffer buffer = nullptr;
  // The corners are left, top, right, bottom and both ends are included: columns 3-6 and rows 5-6
  // are 4 x 2 cells of two bytes, 16 in all. The true asks SaveRect to take the buffer from the
  // heap.
  ASSERT_TRUE(SaveRect(3, 5, 6, 6, true, buffer));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(before - platform::MemAvail(), 4u * 2u * 2u);
  // Row by row, each row as wide as the rectangle.
  const std::uint8_t expected[] = {'2', 0x1F, '3', 0x1F, '4', 0x1F, '5', 0x1F,
                                   'c', 0x2E, 'd', 0x2E, 'e', 0x2E, 'f', 0x2E};
  EXPECT_EQ(std::memcmp(buffer, expected, sizeof expected), 0);

  ScreenWrite("xxxxxxxxxx", 5, 1, 0x07);
  ScreenWrite("xxxxxxxxxx", 6, 1, 0x07);
  // With false the buffer stays allocated, so the same contents can be put back a second time
  // below.
  RestoreRect(3, 5, 6, 6, false, buffer);
  EXPECT_EQ(ScreenText(5).substr(0, 10), "xx2345xxxx");
  EXPECT_EQ(ScreenText(6).substr(0, 10), "xxcdefxxxx");
  EXPECT_EQ(ScreenAttr(6, 3), 0x2E);
  EXPECT_NE(buffer, nullptr);

  // Into another place, then released.
  RestoreRect(11, 20, 14, 21, true, buffer);
  EXPECT_EQ(ScreenText(20).substr(10, 4), "2345");
  EXPECT_EQ(ScreenText(21).substr(10, 4), "cdef");
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(platform::MemAvail(), before);
}

TEST_F(ScreenTest, SaveRectFailsSoftlyOnASmallHeap) {
  // In this mode a failed allocation would end the program. SaveRect must switch to the soft mode
  // for its own request, report false and then restore the hard mode, which the checks below
  // follow step by step.
  platform::InitHeap(100);  // fail-hard mode, as at the start of the program
  ScreenWrite("keep", 1, 1, 0x1F);
  const auto screen = platform::Video().cells;
  CellBuffer buffer = nullptr;
  EXPECT_FALSE(SaveRect(1, 1, 10, 10, true, buffer));  // 200 bytes wanted
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(platform::Video().cells, screen);
  EXPECT_EQ(platform::MemAvail(), 100u);
  EXPECT_FALSE(platform::HeapSoftFail());  // the failure mode is put back

  CellBuffer mine = nullptr;
  // 5 x 10 cells of two bytes take the heap to its last byte, so a request that fits exactly must
  // succeed.
  ASSERT_TRUE(SaveRect(1, 1, 5, 10, true, mine));  // exactly 100 bytes
  EXPECT_EQ(platform::MemAvail(), 0u);
  RestoreRect(1, 1, 5, 10, true, mine);
  EXPECT_EQ(platform::MemAvail(), 100u);
}

TEST_F(ScreenTest, SaveRectWithoutAllocationUsesTheCallersBuffer) {
  ScreenWrite("Zz", 25, 79, 0x3A);
  std::uint8_t own[8] = {};
  CellBuffer buffer = own;
  ASSERT_TRUE(SaveRect(79, 24, 80, 25, false, buffer));
  EXPECT_EQ(buffer, own);
  // The rectangle is two cells wide, so row 24 fills bytes 0-3 and row 25 begins at byte 4. Byte 7
  // is the attribute of its second cell.
  EXPECT_EQ(own[4], 'Z');
  EXPECT_EQ(own[7], 0x3A);
}

TEST_F(ScreenTest, MoveCellsCopiesWholeScreensAndOverlappingRanges) {
  ScreenWrite("Bildschirm", 12, 30, 0x5B);
  std::vector<std::uint8_t> copy(4000);
  // The count is in cells while the pointers are to bytes: 2000 cells are the 4000 bytes of an 80
  // x 25 screen.
  MoveCells(ScreenCells(), copy.data(), 2000);
  EXPECT_EQ(std::memcmp(copy.data(), platform::Video().cells.data(), 4000), 0);
  platform::SetVideoMode(3);
  MoveCells(copy.data(), ScreenCells(), 2000);
  EXPECT_EQ(ScreenText(12).substr(29, 10), "Bildschirm");

  // Overlapping, source below target: the copy runs from the end.
  ScreenWrite("abcdef", 1, 1, 0x07);
  // The target starts two cells after the source. Copying from the front would read cells already
  // overwritten and give "ababab" instead of "ababcd".
  MoveCells(ScreenCells(), ScreenCells() + 2 * 2, 4);
  EXPECT_EQ(ScreenText(1).substr(0, 8), "ababcd  ");
  // Overlapping, source above target.
  ScreenWrite("abcdef", 2, 1, 0x07);
  // Here the target lies two cells before the source, so the copy must run from the front; from
  // the end it would give "efefef". The offset of 80 cells is the start of row 2.
  MoveCells(ScreenCells() + (80 + 2) * 2, ScreenCells() + 80 * 2, 4);
  EXPECT_EQ(ScreenText(2).substr(0, 6), "cdefef");

  MoveCells(copy.data(), ScreenCells(), 0);  // nothing
}

TEST_F(ScreenTest, MoveCellsIsClippedAtTheEndOfTheScreen) {
  std::vector<std::uint8_t> source(20, 'Q');
  // The screen has 2000 cells, so from cell 1995 only five can be written. The source bytes are
  // all 'Q', so the attributes become 'Q' too.
  MoveCells(source.data(), ScreenCells() + 1995 * 2, 10);  // only five cells are left
  EXPECT_EQ(ScreenText(25).substr(75), "QQQQQ");
  std::vector<std::uint8_t> target(40, 0xEE);
  MoveCells(ScreenCells() + 1998 * 2, target.data(), 10);  // only two cells to read
  // The two cells read are the last ones written above, four bytes in all. The 0xEE from byte 4 on
  // shows that nothing was stored beyond them.
  EXPECT_EQ(target[0], 'Q');
  EXPECT_EQ(target[3], 'Q');
  EXPECT_EQ(target[4], 0xEE);
}

// ---------------------------------------------------------------------------------------
// Frames

TEST_F(ScreenTest, DrawFrameWithTitle) {
  // The text is put there before the frame is drawn, so finding it afterwards shows that DrawFrame
  // does not clear the inside.
  ScreenWrite("inside", 4, 12, 0x07);
  DrawFrame(10, 3, 30, 6, 0x1B, 0x1E, " Info ");
  // width 21, inner 19: the title at 10 + (21 - 6) div 2 = 17.
  EXPECT_EQ(ScreenText(3).substr(9, 21), "\xD5\xCD\xCD\xCD\xCD\xCD\xCD Info \xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB8");
  EXPECT_EQ(ScreenText(4).substr(9, 21), "\xB3 inside            \xB3");
  EXPECT_EQ(ScreenChar(5, 10), 0xB3);
  EXPECT_EQ(ScreenChar(5, 30), 0xB3);
  EXPECT_EQ(ScreenText(6).substr(9, 21), "\xD4" + std::string(19, '\xCD') + "\xBE");
  EXPECT_EQ(ScreenAttr(3, 10), 0x1B);
  EXPECT_EQ(ScreenAttr(3, 16), 0x1B);
  // The blanks around the word belong to the title and take its attribute: columns 17 to 22 are in
  // 0x1E and the frame colour returns at 23.
  EXPECT_EQ(ScreenAttr(3, 17), 0x1E);
  EXPECT_EQ(ScreenAttr(3, 22), 0x1E);
  EXPECT_EQ(ScreenAttr(3, 23), 0x1B);
  EXPECT_EQ(ScreenAttr(4, 12), 0x07);  // the inside is not touched
}

TEST_F(ScreenTest, DrawFrameCutsALongTitleToTheInnerWidth) {
  // width 12, inner 10; a title of inner + 5 = 15 characters.
  DrawFrame(5, 2, 16, 4, 0x07, 0x70, "ABCDEFGHIJKLMNO");
  // The literal is split because a hex escape takes in all hex digits that follow; written in one
  // piece, the A to F of the title would become part of \xD5.
  EXPECT_EQ(ScreenText(2).substr(4, 12), "\xD5" "ABCDEFGHIJ" "\xB8");
  EXPECT_EQ(ScreenAttr(2, 5), 0x07);
  EXPECT_EQ(ScreenAttr(2, 6), 0x70);   // starting at left + 1
  EXPECT_EQ(ScreenAttr(2, 15), 0x70);
  EXPECT_EQ(ScreenAttr(2, 16), 0x07);
}

TEST_F(ScreenTest, SetBorderCharsTakesTheReverseOrder) {
  // The arguments are vertical, horizontal, bottom right, top right, bottom left, top left. The
  // digits are chosen so that the frame drawn below shows where each corner ended up.
  SetBorderChars('|', '-', '4', '3', '2', '1');
  const std::array<std::uint8_t, 6> expected = {'1', '2', '3', '4', '-', '|'};
  EXPECT_EQ(BorderChars, expected);
  DrawFrame(1, 1, 4, 3, 0x07, 0x07, "");
  EXPECT_EQ(ScreenText(1).substr(0, 4), "1--3");
  EXPECT_EQ(ScreenText(2).substr(0, 4), "|  |");
  EXPECT_EQ(ScreenText(3).substr(0, 4), "2--4");
}

// ---------------------------------------------------------------------------------------
// Text window and cursor

TEST_F(ScreenTest, SetTextWindowSetsTheRectangleAndHomesTheCursor) {
  SetTextWindow(5, 3, 20, 10);
  // The arguments count from 1 and include both corners; the stored values are one less.
  EXPECT_EQ(TextWindowRect.left, 4);
  EXPECT_EQ(TextWindowRect.top, 2);
  EXPECT_EQ(TextWindowRect.right, 19);
  EXPECT_EQ(TextWindowRect.bottom, 9);
  EXPECT_EQ(CursorColAbs(), 5);
  EXPECT_EQ(CursorRowAbs(), 3);

  // The cases are left beyond right, top beyond bottom, right beyond column 80, bottom beyond row
  // 25 and a left edge of 0. In each of them the whole call is dropped, with no clipping to the
  // nearest valid window.
  struct Case {
    int left, top, right, bottom;
  } const ignored[] = {{21, 3, 20, 10}, {5, 11, 20, 10}, {5, 3, 81, 10}, {5, 3, 20, 26}, {0, 3, 20, 10}};
  // The cursor is put outside the window first. A call that was wrongly accepted would home it to
  // another column, so column 1 shows that the cursor was left alone too.
  MoveCursorAbs(1, 1);
  for (const auto& c : ignored) {
    SetTextWindow(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(TextWindowRect.left, 4) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    EXPECT_EQ(TextWindowRect.bottom, 9);
    EXPECT_EQ(CursorColAbs(), 1);
  }
  SetTextWindow(1, 1, 80, 25);
  EXPECT_EQ(TextWindowRect.right, 79);
  EXPECT_EQ(TextWindowRect.bottom, 24);
}

TEST_F(ScreenTest, ClearWindowAndClearToLineEnd) {
  for (int r = 1; r <= 25; ++r) ScreenWrite(std::string(80, 'x'), r, 1, 0x07);
  SetTextWindow(3, 2, 6, 4);
  CurrentAttr = 0x1F;
  // The cursor is moved off the home position so that the return to column 3, row 2 after
  // ClearWindow can be seen.
  MoveCursor(2, 2);
  ClearWindow();
  EXPECT_EQ(ScreenText(1).substr(0, 8), "xxxxxxxx");
  EXPECT_EQ(ScreenText(2).substr(0, 8), "xx    xx");
  EXPECT_EQ(ScreenText(4).substr(0, 8), "xx    xx");
  EXPECT_EQ(ScreenText(5).substr(0, 8), "xxxxxxxx");
  EXPECT_EQ(ScreenAttr(3, 3), 0x1F);
  EXPECT_EQ(CursorColAbs(), 3);
  EXPECT_EQ(CursorRowAbs(), 2);

  SetTextWindow(3, 6, 6, 8);
  CurrentAttr = 0x2E;
  // Window column 2 is screen column 4. Clearing runs from there to the window's right edge in
  // column 6, leaving columns 7 and 8 as they were.
  MoveCursor(2, 1);
  ClearToLineEnd();
  EXPECT_EQ(ScreenText(6).substr(0, 8), "xxx   xx");
  EXPECT_EQ(ScreenAttr(6, 4), 0x2E);
  EXPECT_EQ(ScreenAttr(6, 3), 0x07);
  EXPECT_EQ(CursorColAbs(), 4);  // the cursor stays
  EXPECT_EQ(CursorRowAbs(), 6);
}

TEST_F(ScreenTest, MoveCursorIsRelativeAndIgnoredOutsideTheWindow) {
  SetTextWindow(11, 6, 30, 10);  // 20 x 5
  // Window positions add to the corner less one: 11 + 3 - 1 = 13 and 6 + 2 - 1 = 7.
  MoveCursor(3, 2);
  EXPECT_EQ(CursorColAbs(), 13);
  EXPECT_EQ(CursorRowAbs(), 7);
  // One step beyond either edge and zero in either direction are refused. The last pair would be a
  // valid screen position, but it is judged by the 20 x 5 window.
  struct Case {
    int column, row;
  } const outside[] = {{21, 1}, {1, 6}, {0, 1}, {1, 0}, {25, 9}};
  for (const auto& c : outside) {
    MoveCursor(c.column, c.row);
    EXPECT_EQ(CursorColAbs(), 13) << c.column << "," << c.row;
    EXPECT_EQ(CursorRowAbs(), 7) << c.column << "," << c.row;
  }
  MoveCursor(20, 5);
  EXPECT_EQ(CursorColAbs(), 30);
  EXPECT_EQ(CursorRowAbs(), 10);
}

TEST_F(ScreenTest, MoveCursorAbsAndSaveRestoreCursor) {
  MoveCursorAbs(80, 25);
  EXPECT_EQ(platform::Video().cursorCol, 79);
  EXPECT_EQ(platform::Video().cursorRow, 24);
  MoveCursorAbs(81, 1);  // off the screen: ignored
  EXPECT_EQ(CursorColAbs(), 80);

  MoveCursorAbs(12, 7);
  CursorInsert();
  std::uint16_t position = 0, shape = 0;
  SaveCursor(position, shape);
  // The position holds the row in the high byte and the column in the low byte, both from 1. The
  // shape is packed alike, first line high and last line low.
  EXPECT_EQ(position, 7 * 256 + 12);
  EXPECT_EQ(shape, 0x0507);
  // Both place and shape are changed here, so RestoreCursor has to bring back each of them.
  MoveCursorAbs(1, 1);
  CursorHidden();
  RestoreCursor(position, shape);
  EXPECT_EQ(CursorColAbs(), 12);
  EXPECT_EQ(CursorRowAbs(), 7);
  EXPECT_EQ(CursorFirstLine(), 5);
  EXPECT_EQ(CursorLastLine(), 7);
}

TEST_F(ScreenTest, CursorShapesFollowTheVideoMode) {
  // Mode 7 uses higher line numbers because its character cell is taller. Hidden is a first line
  // of 0x20, the bit that switches the cursor off on PC hardware.
  struct Case {
    std::uint8_t mode;
    void (*set)();
    std::uint8_t first, last;
  } const cases[] = {
      {3, CursorNormal, 6, 7},  {3, CursorInsert, 5, 7},  {3, CursorBlock, 0, 7},  {3, CursorHidden, 0x20, 0},
      {7, CursorNormal, 11, 12}, {7, CursorInsert, 9, 12}, {7, CursorBlock, 0, 12}, {7, CursorHidden, 0x20, 0},
  };
  for (const auto& c : cases) {
    platform::Video().mode = c.mode;  // the shapes re-read the mode themselves
    c.set();
    EXPECT_EQ(CursorFirstLine(), c.first) << "mode " << int(c.mode);
    EXPECT_EQ(CursorLastLine(), c.last) << "mode " << int(c.mode);
    // The layer's own answer is not enough here; the video state must have received the shape as
    // well.
    EXPECT_EQ(platform::Video().cursorFirst, c.first);
  }
  SetCursorShape(2, 4);
  EXPECT_EQ(CursorFirstLine(), 2);
  EXPECT_EQ(CursorLastLine(), 4);
}

// ---------------------------------------------------------------------------------------
// Keyboard

TEST_F(ScreenTest, ReadKeyCharOnF1GivesZeroThenTheScanCode) {
  h.console().Push(KeyF1);
  // An extended key has no character, so the first call gives 0 and the scan code waits inside the
  // layer. The key has left the queue by then, which is why KeyWaiting must also look at the
  // pending code.
  EXPECT_EQ(ReadKeyChar(), 0);
  EXPECT_EQ(h.console().KeysLeft(), 0u);
  EXPECT_TRUE(KeyWaiting());  // the pending scan code, with an empty queue
  EXPECT_TRUE(KeyWaiting());  // consumes nothing
  EXPECT_EQ(ReadKeyChar(), 0x3B);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ScreenTest, ReadKeyCharGivesCharacters) {
  h.console().Push({0x1E61, KeyEnter, KeyEsc, 0x0000});
  // With the check on, the fourth read would end the program instead of returning 3.
  BreakCheck = false;
  EXPECT_EQ(ReadKeyChar(), 'a');
  EXPECT_EQ(ReadKeyChar(), 13);
  EXPECT_EQ(ReadKeyChar(), 27);
  EXPECT_EQ(ReadKeyChar(), 3);  // Ctrl+Break, ignored with BreakCheck off
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ScreenTest, ReadKeyCodeIgnoresThePendingScanCode) {
  h.console().Push({KeyUp, KeyDown});
  EXPECT_EQ(ReadKeyChar(), 0);
  // ReadKeyCode gives whole key words from the queue. The second half of KeyUp stays where it is
  // and goes to the next ReadKeyChar, so mixing the two calls can deliver keys out of order.
  EXPECT_EQ(ReadKeyCode(), KeyDown);
  EXPECT_EQ(ReadKeyChar(), 0x48);  // still pending
}

TEST_F(ScreenTest, PeekKeyCodeLeavesTheKeyQueued) {
  KeyCode code = 0;
  EXPECT_FALSE(PeekKeyCode(code));
  EXPECT_FALSE(KeyWaiting());
  h.console().Push({KeyPgDn, KeyEsc});
  ASSERT_TRUE(PeekKeyCode(code));
  EXPECT_EQ(code, KeyPgDn);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), KeyPgDn);
  EXPECT_EQ(ReadKeyCode(), KeyEsc);
  // The scripted console throws when a read finds no key left, so a wait that would never end
  // becomes a test result.
  EXPECT_THROW(ReadKeyCode(), testing::ScriptExhausted);
}

// The keyboard is read through vector 16h only, so hooks there see every key.
int g_hookCalls = 0;
// The hook is a plain function, so the handler it passes calls on to is kept in a global. It must
// be set before the hook is installed.
platform::Vector g_previous16 = nullptr;
void CountingHook(platform::Regs& r) {
  ++g_hookCalls;
  // The function number has to be tested before the call: the previous handler returns the key in
  // ax and so overwrites ah. Functions 0x00 and 0x10 are the reads that remove a key; other calls
  // pass through unchanged.
  if (r.ah() == 0x00 || r.ah() == 0x10) {
    g_previous16(r);
    if (r.ax == KeyF2) r.ax = KeyF1;  // a hook may even change the key
    return;
  }
  g_previous16(r);
}

TEST_F(ScreenTest, KeysComeThroughTheKeyboardVector) {
  g_hookCalls = 0;
  g_previous16 = platform::GetVector(0x16);
  platform::SetVector(0x16, &CountingHook);
  h.console().Push({KeyF2, 0x1E61});
  KeyCode code = 0;
  EXPECT_TRUE(PeekKeyCode(code));
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), KeyF1);
  EXPECT_EQ(ReadKeyChar(), 'a');
  // Peek, KeyWaiting, ReadKeyCode and ReadKeyChar make one call each.
  EXPECT_EQ(g_hookCalls, 4);
  platform::SetVector(0x16, g_previous16);
}

TEST_F(ScreenTest, CtrlBreakWithBreakCheckEndsTheProgram) {
  SetTextWindow(1, 1, 80, 10);
  MoveCursorAbs(1, 3);
  // The word 0x0000 stands for Ctrl+Break in the script. The two letters behind it are there to
  // show that the queue is emptied before the program ends.
  h.console().Push({0x0000, 0x1E61, 0x1E62});
  try {
    ReadKeyChar();
    FAIL() << "no halt";
  } catch (const platform::HaltRequest& halt) {
    // The halt arrives as an exception carrying the exit code, so the test can go on to inspect
    // the screen.
    EXPECT_EQ(halt.code, 255);
  }
  EXPECT_EQ(ScreenText(3).substr(0, 2), "^C");  // caret, C, CR, LF through the text stream
  EXPECT_EQ(CursorRowAbs(), 4);
  EXPECT_EQ(CursorColAbs(), 1);
  EXPECT_EQ(h.console().KeysLeft(), 0u);  // the keyboard queue was emptied
  KeyCode code;
  EXPECT_FALSE(PeekKeyCode(code));
}

TEST_F(ScreenTest, CtrlBreakSeenByAPeekEndsTheNextTextOutput) {
  h.console().Push(0x0000);
  // Looking at the queue is enough to record the press; it does not halt by itself. The halt comes
  // with the next output, after the "x" has been written.
  EXPECT_TRUE(KeyWaiting());  // the press is recorded when the layer sees the key
  MoveCursorAbs(1, 1);
  EXPECT_THROW(TextOut("x"), platform::HaltRequest);
  EXPECT_EQ(ScreenText(1).substr(0, 3), "x^C");
}

TEST_F(ScreenTest, CtrlBreakIsIgnoredWhileBreakCheckIsOff) {
  BreakCheck = false;
  h.console().Push(0x0000);
  // The press still arrives as character 3, but it leaves no mark, so switching the check on later
  // does not end the program.
  EXPECT_EQ(ReadKeyChar(), 3);
  BreakCheck = true;  // a press while the check was off is not remembered
  EXPECT_NO_THROW(TextOut("ok"));
  h.console().Push(0x1E61);
  EXPECT_EQ(ReadKeyChar(), 'a');
}

TEST_F(ScreenTest, TheEndRoutineGivesTheBreakVectorBack) {
  // The fixture has already run InitScreen once. Clearing the chain and the vectors gives a
  // machine without the layer's handler, so the vector read next is the original one.
  platform::ClearExitChain();
  platform::ResetVectors();
  const platform::Vector machine = platform::GetVector(0x1B);
  InitScreen();
  EXPECT_NE(platform::GetVector(0x1B), machine);
  // If the second call saved the vector again, it would keep the layer's own handler and the exit
  // chain would put that back.
  InitScreen();  // initialised again: the machine's vector stays the one to give back
  platform::RunExitChain();
  EXPECT_EQ(platform::GetVector(0x1B), machine);
}

// ---------------------------------------------------------------------------------------
// The text stream

TEST_F(ScreenTest, TextStreamWritesAtTheCursorInCurrentAttr) {
  SetTextWindow(11, 6, 20, 9);  // 10 x 4
  CurrentAttr = 0x1E;
  TextOut("Hallo");
  EXPECT_EQ(ScreenText(6).substr(10, 5), "Hallo");
  EXPECT_EQ(ScreenAttr(6, 11), 0x1E);
  EXPECT_EQ(CursorColAbs(), 16);
  // Five characters fill columns 16 to 20, and writing in column 20 already moves the cursor to
  // row 7. The line end then adds one more row.
  TextOutLn(" Welt");  // wraps after the window's right column
  EXPECT_EQ(ScreenText(6).substr(10, 10), "Hallo Welt");
  EXPECT_EQ(CursorRowAbs(), 8);  // wrap to row 7, then CR LF to row 8
  EXPECT_EQ(CursorColAbs(), 11);
  // After "abc" two steps back lead to the b, which X replaces; the c remains.
  TextOut("abc\b\bX");  // backspace moves left and erases nothing
  EXPECT_EQ(ScreenText(8).substr(10, 3), "aXc");
  TextOut("\r\b");  // no backspace past the left column
  EXPECT_EQ(CursorColAbs(), 11);
  const int bells = h.console().Bells();
  // The bell goes to the console only: no cell is written and the cursor stays.
  TextOut("\a");
  EXPECT_EQ(h.console().Bells(), bells + 1);
  EXPECT_EQ(CursorColAbs(), 11);
  EXPECT_EQ(ScreenChar(8, 11), 'a');
}

TEST_F(ScreenTest, TextStreamScrollsOnlyTheWindow) {
  // Row r gets its own letter, A for row 1 up to Y for row 25, so a moved line can be recognised
  // by its letter: row 6 is F and row 9 is I.
  for (int r = 1; r <= 25; ++r) ScreenWrite(std::string(80, static_cast<char>('A' + r - 1)), r, 1, 0x07);
  SetTextWindow(11, 6, 20, 9);
  CurrentAttr = 0x1F;
  MoveCursor(1, 4);  // the window's bottom row
  TextOut("A\r\n");
  // Rows 6-9 of the window moved up one; the bottom row is blank in CurrentAttr.
  EXPECT_EQ(ScreenText(5), std::string(80, 'E'));
  EXPECT_EQ(ScreenText(6), std::string(10, 'F') + std::string(10, 'G') + std::string(60, 'F'));
  EXPECT_EQ(ScreenText(8), std::string(10, 'H') + "AIIIIIIIII" + std::string(60, 'H'));
  EXPECT_EQ(ScreenText(9), std::string(10, 'I') + Blank(10) + std::string(60, 'I'));
  EXPECT_EQ(ScreenAttr(9, 11), 0x1F);
  EXPECT_EQ(ScreenAttr(9, 10), 0x07);
  EXPECT_EQ(ScreenText(10), std::string(80, 'J'));
  EXPECT_EQ(CursorRowAbs(), 9);
  EXPECT_EQ(CursorColAbs(), 11);
}

// ---------------------------------------------------------------------------------------
// Speaker, waits and video modes

TEST_F(ScreenTest, ErrorBeepAndSound) {
  ErrorBeep();
  EXPECT_EQ(h.console().Bells(), 1);
  // The count must stay at 1 through this pair, while a tone of 440 with its SoundOff adds exactly
  // one.
  SoundOn(18);  // ignored
  SoundOff();
  EXPECT_EQ(h.console().Bells(), 1);
  SoundOn(440);
  SoundOff();
  EXPECT_EQ(h.console().Bells(), 2);
}

TEST_F(ScreenTest, DelayMsShowsTheScreen) {
  const int presents = h.console().Presents();
  // A wait of zero does not present the screen; a real wait does so once, so that output is
  // visible while the program pauses.
  DelayMs(0);
  EXPECT_EQ(h.console().Presents(), presents);
  DelayMs(15);
  EXPECT_EQ(h.console().Presents(), presents + 1);
}

TEST_F(ScreenTest, SetTextModeSwitchesAndResetsTheOutputState) {
  // The 40-column modes 0 and 1 end up as their 80-column partners 2 and 3. Graphics mode 0x12 is
  // not entered and gives 3, as does 0x103 with its extra high bit.
  struct Case {
    std::uint16_t asked;
    std::uint8_t mode;
  } const cases[] = {{0, 2}, {1, 3}, {2, 2}, {3, 3}, {7, 7}, {0x103, 3}, {0x12, 3}};
  for (const auto& c : cases) {
    // Window, colour and screen contents are changed before each switch, so the defaults found
    // afterwards must come from SetTextMode.
    SetTextWindow(5, 5, 10, 10);
    CurrentAttr = 0x4F;
    ScreenWrite("old", 1, 1, 0x4F);
    SetTextMode(c.asked);
    EXPECT_EQ(platform::Video().mode, c.mode) << c.asked;
    EXPECT_EQ(ScreenInfo.mode, c.mode);
    EXPECT_EQ(ReadVideoMode(), c.mode);
    EXPECT_EQ(TextWindowRect.left, 0);
    EXPECT_EQ(TextWindowRect.bottom, 24);
    EXPECT_EQ(CurrentAttr, 0x07);
    EXPECT_EQ(ScreenText(1).substr(0, 3), "   ");
  }
}

TEST_F(ScreenTest, ReadVideoModeFollowsTheDisplay) {
  // Unlike SetTextMode, ReadVideoMode only reports: it returns a graphics mode as it is and clears
  // textMode, then sets it again once a text mode is back.
  platform::Video().mode = 0x12;  // graphics running
  EXPECT_EQ(ReadVideoMode(), 0x12);
  EXPECT_FALSE(ScreenInfo.textMode);
  platform::Video().mode = 3;
  EXPECT_EQ(ReadVideoMode(), 3);
  EXPECT_TRUE(ScreenInfo.textMode);
}

}  // namespace
}  // namespace kurvan::tui
