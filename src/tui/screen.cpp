// The screen and keyboard layer over the platform's cell buffer, keyboard
// service (vector 16h), speaker and waits.
//
// How this layer stands on the platform:
// - The display is the platform's 80x25 cell buffer (platform::Video()). There are no
//   43/50-line modes, no CGA snow and no ROM signatures here: ScreenInfo keeps the fields
//   (lines43 is set only if the platform ever reports 43 or 50 rows, snowWait stays false)
//   and the display class is Monochrome in mode 7, else VGA.
// - Writes and cell copies that would pass the last cell of the screen are clipped.
// - Keys come only through the BIOS keyboard service (platform::Intr(0x16)), so that the
//   help hot key and the instance guard, which hook vector 16h, see every key.
// - Ctrl+Break is the key code 0x0000. The platform has no keyboard interrupt, so this layer
//   raises the Ctrl+Break vector 1Bh itself whenever it sees that code come out of the
//   keyboard service (read or peek); its own 1Bh handler, installed by InitScreen and given
//   back by its end routine, only records the press while BreakCheck is on.
// - The operating system's Ctrl+C exit is platform::Halt(kBreakExitCode): 255, the exit
//   code DOS programs ended by Ctrl+Break report.
#include "tui/screen.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/exitchain.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/vectors.h"
#include "platform/video.h"

namespace kurvan::tui {

namespace {

constexpr std::array<std::uint8_t, 6> kInitialBorderChars = {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};
constexpr int kBreakExitCode = 255;
constexpr unsigned kBellHz = 800;

std::uint8_t g_pendingScan = 0;           // scan code of ReadKeyChar's second step
volatile bool g_breakPressed = false;     // recorded by the Ctrl+Break handler
platform::Vector g_savedBreakVector = nullptr;
bool g_breakVectorHooked = false;

platform::VideoState& V() { return platform::Video(); }

int Cols() { return ScreenInfo.Columns ? ScreenInfo.Columns : platform::kScreenColumns; }
int RowsCount() { return ScreenInfo.Rows ? ScreenInfo.Rows : platform::kScreenRows; }
constexpr int kCellCount = platform::kScreenCells;

// Index of the cell at (row, column), 1-based; may lie outside the buffer.
long CellIndex(int row, int column) {
  return static_cast<long>(row - 1) * Cols() + (column - 1);
}
bool CellInside(long index) { return index >= 0 && index < kCellCount; }

void PutCell(long index, std::uint8_t ch, std::uint8_t attr) {
  if (!CellInside(index)) return;
  auto& cells = V().cells;
  cells[static_cast<std::size_t>(index) * 2] = ch;
  cells[static_cast<std::size_t>(index) * 2 + 1] = attr;
}

std::uint8_t AttrAt(long index) {
  if (!CellInside(index)) return 0x07;
  return V().cells[static_cast<std::size_t>(index) * 2 + 1];
}

// The layer's Ctrl+Break handler (vector 1Bh): only records the press.
void CtrlBreakHandler(platform::Regs&) {
  if (BreakCheck) g_breakPressed = true;
}

// Every key code that comes out of the keyboard service passes here: Ctrl+Break (0x0000)
// raises vector 1Bh as the keyboard interrupt of the PC would.
void ObserveKey(KeyCode code) {
  if (code == 0x0000) {
    platform::Regs r;
    platform::Intr(0x1B, r);
  }
}

void SetCursorPos0(int row0, int col0) {
  V().cursorRow = row0;
  V().cursorCol = col0;
}

// Moves the window's rows up by one and blanks its bottom row in CurrentAttr.
void ScrollWindowUp() {
  const WindowRect& w = TextWindowRect;
  auto& cells = V().cells;
  for (int row = w.top; row < w.bottom; ++row) {
    for (int col = w.left; col <= w.right; ++col) {
      long to = static_cast<long>(row) * Cols() + col;
      long from = static_cast<long>(row + 1) * Cols() + col;
      if (!CellInside(to) || !CellInside(from)) continue;
      cells[static_cast<std::size_t>(to) * 2] = cells[static_cast<std::size_t>(from) * 2];
      cells[static_cast<std::size_t>(to) * 2 + 1] = cells[static_cast<std::size_t>(from) * 2 + 1];
    }
  }
  for (int col = w.left; col <= w.right; ++col)
    PutCell(static_cast<long>(w.bottom) * Cols() + col, ' ', CurrentAttr);
}

void LineFeed() {
  int row = V().cursorRow + 1;
  if (row > TextWindowRect.bottom) {
    ScrollWindowUp();
    row = TextWindowRect.bottom;
  }
  V().cursorRow = row;
}

// The teletype rules for one character.
void StreamChar(std::uint8_t ch) {
  auto& v = V();
  switch (ch) {
    case 13:
      v.cursorCol = TextWindowRect.left;
      break;
    case 10:
      LineFeed();
      break;
    case 8:
      if (v.cursorCol > TextWindowRect.left) --v.cursorCol;
      break;
    case 7:
      SoundOn(kBellHz);
      SoundOff();
      break;
    default:
      PutCell(static_cast<long>(v.cursorRow) * Cols() + v.cursorCol, ch, CurrentAttr);
      ++v.cursorCol;
      if (v.cursorCol > TextWindowRect.right) {
        v.cursorCol = TextWindowRect.left;
        LineFeed();
      }
      break;
  }
}

void StreamText(std::string_view text) {
  for (char c : text) StreamChar(static_cast<std::uint8_t>(c));
}

// The break check of ReadKeyChar and the text stream.
void RunBreakCheck() {
  if (!BreakCheck || !g_breakPressed) return;
  g_breakPressed = false;
  g_pendingScan = 0;
  // Empty the keyboard queue through the keyboard service.
  for (;;) {
    platform::Regs r;
    r.set_ah(0x01);
    platform::Intr(0x16, r);
    if (r.zf) break;
    platform::Regs rd;
    rd.set_ah(0x00);
    platform::Intr(0x16, rd);
  }
  StreamText("^C\r\n");
  platform::Halt(kBreakExitCode);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// State

ScreenInfoData ScreenInfo;
std::uint8_t CurrentAttr = 0x07;
WindowRect TextWindowRect;
std::array<std::uint8_t, 6> BorderChars = kInitialBorderChars;
bool ColourMapping = true;
const std::array<std::uint8_t, 16> MonoMapTable = {0, 1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 15, 15};
bool BreakCheck = true;

// ---------------------------------------------------------------------------------------
// Module initialisation

void InitScreen() {
  BreakCheck = true;
  g_breakPressed = false;
  g_pendingScan = 0;
  ColourMapping = true;
  BorderChars = kInitialBorderChars;
  ReadVideoMode();
  TextWindowRect = WindowRect{0, 0, static_cast<std::uint8_t>(Cols() - 1),
                              static_cast<std::uint8_t>(RowsCount() - 1)};
  CurrentAttr = AttrAt(static_cast<long>(V().cursorRow) * Cols() + V().cursorCol);

  // Repair a cursor shape left in the colour form while the monochrome mode is active,
  // or in the invalid form 0x0067.
  auto& v = V();
  if (ScreenInfo.mode == 7 && v.cursorFirst == 6 && v.cursorLast == 7) {
    v.cursorFirst = 11;
    v.cursorLast = 12;
  } else if (v.cursorFirst == 0x00 && v.cursorLast == 0x67) {
    v.cursorFirst = 6;
    v.cursorLast = 7;
  }

  // The Ctrl+Break handler, given back by the end routine.
  platform::Vector current = platform::GetVector(0x1B);
  if (current != &CtrlBreakHandler) g_savedBreakVector = current;
  platform::SetVector(0x1B, &CtrlBreakHandler);
  g_breakVectorHooked = true;
  platform::AddExitProc([] {
    if (g_breakVectorHooked && platform::GetVector(0x1B) == &CtrlBreakHandler)
      platform::SetVector(0x1B, g_savedBreakVector);
    g_breakVectorHooked = false;
  });
}

void SetBackground(std::uint8_t colour) {
  CurrentAttr = static_cast<std::uint8_t>((CurrentAttr & 0x8F) | ((colour & 0x07) << 4));
}

// ---------------------------------------------------------------------------------------
// Direct writes

void ScreenWrite(std::string_view text, int row, int column, std::uint8_t attr) {
  long index = CellIndex(row, column);
  for (char c : text) PutCell(index++, static_cast<std::uint8_t>(c), attr);
}

void WindowWrite(std::string_view text, int row, int column, std::uint8_t attr) {
  ScreenWrite(text, TextWindowRect.top + row, TextWindowRect.left + column, MapAttr(attr));
}

void PaintCells(int count, int row, int column, std::uint8_t attr) {
  long index = CellIndex(row, column);
  for (int i = 0; i < count; ++i, ++index)
    if (CellInside(index)) V().cells[static_cast<std::size_t>(index) * 2 + 1] = attr;
}

// ---------------------------------------------------------------------------------------
// Cell buffers

bool SaveRect(int left, int top, int right, int bottom, bool allocate, CellBuffer& buffer) {
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  if (width <= 0 || height <= 0) return !allocate;
  if (allocate) {
    platform::SoftFailScope soft;
    auto* p = static_cast<std::uint8_t*>(
        platform::GetMem(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2));
    if (!p) return false;
    buffer = p;
  }
  if (!buffer) return false;
  std::uint8_t* out = buffer;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col, out += 2) {
      long index = CellIndex(row, col);
      if (!CellInside(index)) continue;
      out[0] = V().cells[static_cast<std::size_t>(index) * 2];
      out[1] = V().cells[static_cast<std::size_t>(index) * 2 + 1];
    }
  }
  return true;
}

void RestoreRect(int left, int top, int right, int bottom, bool release, CellBuffer& buffer) {
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  if (!buffer || width <= 0 || height <= 0) return;
  const std::uint8_t* in = buffer;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col, in += 2) PutCell(CellIndex(row, col), in[0], in[1]);
  if (release) {
    platform::FreeMem(buffer, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2);
    buffer = nullptr;
  }
}

std::uint8_t* ScreenCells() { return V().cells.data(); }

void MoveCells(const std::uint8_t* source, std::uint8_t* target, int count) {
  if (count <= 0 || !source || !target) return;
  std::size_t bytes = static_cast<std::size_t>(count) * 2;
  // Clip a copy that would read or write past the last cell of the screen.
  const std::uint8_t* begin = ScreenCells();
  const std::uint8_t* end = begin + V().cells.size();
  std::less<const std::uint8_t*> less;
  auto inScreen = [&](const std::uint8_t* p) { return !less(p, begin) && less(p, end); };
  if (inScreen(target)) bytes = std::min(bytes, static_cast<std::size_t>(end - target));
  if (inScreen(source)) bytes = std::min(bytes, static_cast<std::size_t>(end - source));
  bytes &= ~static_cast<std::size_t>(1);
  std::memmove(target, source, bytes);  // overlap-safe in both directions
}

// ---------------------------------------------------------------------------------------
// Frames and attributes

void DrawFrame(int left, int top, int right, int bottom, std::uint8_t frameAttr,
               std::uint8_t titleAttr, std::string_view title) {
  const int width = right - left + 1;
  const int inner = std::max(0, width - 2);
  const auto ul = BorderChars[0], ll = BorderChars[1], ur = BorderChars[2], lr = BorderChars[3],
             horiz = BorderChars[4], vert = BorderChars[5];

  std::string line;
  line.reserve(static_cast<std::size_t>(inner) + 2);
  line.push_back(static_cast<char>(ul));
  line.append(static_cast<std::size_t>(inner), static_cast<char>(horiz));
  line.push_back(static_cast<char>(ur));
  ScreenWrite(line, top, left, frameAttr);

  const std::string v(1, static_cast<char>(vert));
  for (int row = top + 1; row <= bottom - 1; ++row) {
    ScreenWrite(v, row, left, frameAttr);
    ScreenWrite(v, row, right, frameAttr);
  }

  line.front() = static_cast<char>(ll);
  line.back() = static_cast<char>(lr);
  ScreenWrite(line, bottom, left, frameAttr);

  if (!title.empty()) {
    if (static_cast<int>(title.size()) > inner) title = title.substr(0, static_cast<std::size_t>(inner));
    if (!title.empty())
      ScreenWrite(title, top, left + (width - static_cast<int>(title.size())) / 2, titleAttr);
  }
}

void SetBorderChars(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lowerRight,
                    std::uint8_t upperRight, std::uint8_t lowerLeft, std::uint8_t upperLeft) {
  BorderChars = {upperLeft, lowerLeft, upperRight, lowerRight, horizontal, vertical};
}

std::uint8_t MapAttr(std::uint8_t attr) {
  if (!ColourMapping) return attr;
  const std::uint8_t mode = ScreenInfo.mode;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;
  if (mode == 0 || mode == 2 || mode == 7) {
    fg = MonoMapTable[static_cast<std::size_t>(fg)];
    bg = MonoMapTable[static_cast<std::size_t>(bg)];
  }
  if (mode == 7) {
    bg &= 7;
    if (!(fg == 0 && bg == 0)) {
      if (fg == 0 || bg == 7) {
        fg = 0;
        bg = 7;
      } else {
        bg = 0;
      }
    }
    if (attr & 0x80) bg |= 0x08;
  }
  return static_cast<std::uint8_t>(fg + 16 * bg);
}

// ---------------------------------------------------------------------------------------
// Text window and cursor

void SetTextWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || left > right || top > bottom || right > Cols() || bottom > RowsCount())
    return;
  TextWindowRect = WindowRect{static_cast<std::uint8_t>(left - 1), static_cast<std::uint8_t>(top - 1),
                              static_cast<std::uint8_t>(right - 1), static_cast<std::uint8_t>(bottom - 1)};
  SetCursorPos0(TextWindowRect.top, TextWindowRect.left);
}

void ClearWindow() {
  const WindowRect& w = TextWindowRect;
  for (int row = w.top; row <= w.bottom; ++row)
    for (int col = w.left; col <= w.right; ++col)
      PutCell(static_cast<long>(row) * Cols() + col, ' ', CurrentAttr);
  SetCursorPos0(w.top, w.left);
}

void ClearToLineEnd() {
  const auto& v = V();
  for (int col = v.cursorCol; col <= TextWindowRect.right; ++col)
    PutCell(static_cast<long>(v.cursorRow) * Cols() + col, ' ', CurrentAttr);
}

void MoveCursor(int column, int row) {
  const WindowRect& w = TextWindowRect;
  if (column < 1 || row < 1) return;
  const int col0 = w.left + column - 1;
  const int row0 = w.top + row - 1;
  if (col0 > w.right || row0 > w.bottom) return;
  SetCursorPos0(row0, col0);
}

// Out-of-screen positions are ignored (the platform's cursor always lies on the screen).
void MoveCursorAbs(int column, int row) {
  if (column < 1 || row < 1 || column > Cols() || row > RowsCount()) return;
  SetCursorPos0(row - 1, column - 1);
}

int CursorColAbs() { return V().cursorCol + 1; }
int CursorRowAbs() { return V().cursorRow + 1; }

namespace {
enum class Shape { Normal, Insert, Block };
void SetShapeFor(Shape shape) {
  ReadVideoMode();
  static constexpr std::uint8_t kColour[3][2] = {{6, 7}, {5, 7}, {0, 7}};
  static constexpr std::uint8_t kMono[3][2] = {{11, 12}, {9, 12}, {0, 12}};
  static constexpr std::uint8_t kLines43[3][2] = {{5, 7}, {3, 7}, {0, 7}};
  const auto i = static_cast<std::size_t>(shape);
  const auto& t = ScreenInfo.lines43 ? kLines43 : ScreenInfo.mode == 7 ? kMono : kColour;
  SetCursorShape(t[i][0], t[i][1]);
}
}  // namespace

void CursorNormal() { SetShapeFor(Shape::Normal); }
void CursorInsert() { SetShapeFor(Shape::Insert); }
void CursorBlock() { SetShapeFor(Shape::Block); }
void CursorHidden() { SetCursorShape(0x20, 0x00); }

void SetCursorShape(std::uint8_t firstLine, std::uint8_t lastLine) {
  V().cursorFirst = firstLine;
  V().cursorLast = lastLine;
}
std::uint8_t CursorFirstLine() { return V().cursorFirst; }
std::uint8_t CursorLastLine() { return V().cursorLast; }

void SaveCursor(std::uint16_t& position, std::uint16_t& shape) {
  position = static_cast<std::uint16_t>(CursorRowAbs() * 256 + CursorColAbs());
  shape = static_cast<std::uint16_t>((CursorFirstLine() << 8) | CursorLastLine());
}

void RestoreCursor(std::uint16_t position, std::uint16_t shape) {
  SetCursorShape(static_cast<std::uint8_t>(shape >> 8), static_cast<std::uint8_t>(shape & 0xFF));
  MoveCursorAbs(position & 0xFF, position >> 8);
}

// ---------------------------------------------------------------------------------------
// Keyboard (through the BIOS keyboard service, vector 16h)

KeyCode ReadKeyCode() {
  platform::Regs r;
  r.set_ah(0x00);
  platform::Intr(0x16, r);
  ObserveKey(r.ax);
  return r.ax;
}

std::uint8_t ReadKeyChar() {
  std::uint8_t ch;
  if (g_pendingScan != 0) {
    ch = g_pendingScan;
    g_pendingScan = 0;
  } else {
    const KeyCode code = ReadKeyCode();
    if (code == 0x0000) {
      ch = 3;  // Ctrl+Break
    } else {
      ch = static_cast<std::uint8_t>(code & 0xFF);
      if (ch == 0) g_pendingScan = static_cast<std::uint8_t>(code >> 8);
    }
  }
  RunBreakCheck();
  return ch;
}

bool PeekKeyCode(KeyCode& code) {
  platform::Regs r;
  r.set_ah(0x01);
  platform::Intr(0x16, r);
  if (r.zf) return false;
  code = r.ax;
  ObserveKey(code);
  return true;
}

bool KeyWaiting() {
  if (g_pendingScan != 0) return true;
  KeyCode code;
  return PeekKeyCode(code);
}

void ClearPendingScan() { g_pendingScan = 0; }

// ---------------------------------------------------------------------------------------
// Waits and the speaker

void DelayMs(unsigned ms) { platform::WaitMs(ms); }

void SoundOn(unsigned hz) {
  if (hz <= 18) return;
  platform::SpeakerOn(hz);
}

void SoundOff() { platform::SpeakerOff(); }

void ErrorBeep() {
  SoundOn(500);
  DelayMs(100);
  SoundOff();
}

// ---------------------------------------------------------------------------------------
// Video modes

// The platform has the 80-column text modes 2, 3 (colour) and 7 (monochrome): the
// 40-column modes 0 and 1 become their 80-column kind (0 -> 2, 1 -> 3), any other number
// becomes mode 3. Bit 8 (43/50-line font) has no effect: the platform has 25 rows only.
void SetTextMode(std::uint16_t mode) {
  std::uint8_t m = static_cast<std::uint8_t>(mode & 0xFF);
  if (m == 0) m = 2;
  else if (m == 1) m = 3;
  else if (m != 2 && m != 3 && m != 7) m = 3;
  platform::SetVideoMode(m);
  ReadVideoMode();
  TextWindowRect = WindowRect{0, 0, static_cast<std::uint8_t>(Cols() - 1),
                              static_cast<std::uint8_t>(RowsCount() - 1)};
  CurrentAttr = AttrAt(static_cast<long>(V().cursorRow) * Cols() + V().cursorCol);
}

// Stores only what the display reports, so it stays safe to call from the clock.
std::uint8_t ReadVideoMode() {
  const auto& v = V();
  ScreenInfo.mode = v.mode;
  ScreenInfo.Columns = v.columns ? v.columns : platform::kScreenColumns;
  ScreenInfo.Rows = v.rows ? v.rows : platform::kScreenRows;
  ScreenInfo.lines43 = ScreenInfo.Rows == 43 || ScreenInfo.Rows == 50;
  ScreenInfo.textMode = platform::IsTextMode(v.mode);
  ScreenInfo.displayClass = v.mode == 7 ? DisplayClass::Monochrome : DisplayClass::VGA;
  ScreenInfo.snowWait = false;
  return v.mode;
}

// ---------------------------------------------------------------------------------------
// The screen text stream

void TextOut(std::string_view text) {
  StreamText(text);
  RunBreakCheck();
}

void TextOutLn(std::string_view text) {
  std::string block(text);
  block += "\r\n";
  TextOut(block);
}

}  // namespace kurvan::tui
