// The screen and keyboard layer: direct writes into the cell buffer, rectangle saves,
// frames, the text window and cursor, key reading, the speaker and the teletype-like
// text stream. Rows and columns count from 1 in every operation here.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace kurvan::tui {

using KeyCode = platform::KeyCode;

inline constexpr KeyCode KeyEsc = 0x011B;
inline constexpr KeyCode KeyEnter = 0x1C0D;
inline constexpr KeyCode KeyCtrlEnter = 0x1C0A;
inline constexpr KeyCode KeyTab = 0x0F09;
inline constexpr KeyCode KeyShiftTab = 0x0F00;
inline constexpr KeyCode KeyBackspace = 0x0E08;
inline constexpr KeyCode KeyF1 = 0x3B00;
inline constexpr KeyCode KeyF2 = 0x3C00;
inline constexpr KeyCode KeyAltH = 0x2300;
inline constexpr KeyCode KeyHome = 0x4700;
inline constexpr KeyCode KeyUp = 0x4800;
inline constexpr KeyCode KeyPgUp = 0x4900;
inline constexpr KeyCode KeyLeft = 0x4B00;
inline constexpr KeyCode KeyRight = 0x4D00;
inline constexpr KeyCode KeyEnd = 0x4F00;
inline constexpr KeyCode KeyDown = 0x5000;
inline constexpr KeyCode KeyPgDn = 0x5100;
inline constexpr KeyCode KeyIns = 0x5200;
inline constexpr KeyCode KeyDel = 0x5300;
inline constexpr KeyCode KeyCtrlLeft = 0x7300;
inline constexpr KeyCode KeyCtrlRight = 0x7400;
inline constexpr KeyCode KeyCtrlEnd = 0x7500;
inline constexpr KeyCode KeyCtrlHome = 0x7700;

enum class DisplayClass { Monochrome, CGA, MCGA, EGA, VGA };

// The layer's public state; written only by this layer. On this platform the display is
// the 80x25 cell buffer: lines43 and snowWait stay false (no 43/50-line fonts, no CGA
// snow, no ROM signatures); displayClass is Monochrome in mode 7, else VGA.
struct ScreenInfoData {
  std::uint8_t mode = 3;
  bool lines43 = false;
  std::uint8_t Columns = 80;
  std::uint8_t Rows = 25;
  bool textMode = true;
  DisplayClass displayClass = DisplayClass::VGA;
  bool snowWait = false;
};
extern ScreenInfoData ScreenInfo;

// Output rectangle, corners counted from 0.
struct WindowRect {
  std::uint8_t left = 0, top = 0, right = 79, bottom = 24;
};

extern std::uint8_t CurrentAttr;
extern WindowRect TextWindowRect;
// upper-left, lower-left, upper-right, lower-right, horizontal, vertical
extern std::array<std::uint8_t, 6> BorderChars;
extern bool ColourMapping;
extern const std::array<std::uint8_t, 16> MonoMapTable;
// With BreakCheck on, a Ctrl+Break (key code 0x0000, recorded when this layer reads or
// peeks it) makes the next ReadKeyChar or TextOut empty the keyboard queue, write ^C CR LF
// and end the program: platform::Halt(255), the exit code of DOS's Ctrl+C exit.
extern bool BreakCheck;

// Module initialisation: display detected, whole-screen window, attribute under the
// cursor, break handler, end routine installed.
void InitScreen();

// Replaces bits 4-6 of CurrentAttr with the colour 0-7.
void SetBackground(std::uint8_t colour);

void ScreenWrite(std::string_view text, int row, int column, std::uint8_t attr);
// Writes past the last cell of the screen are clipped (also in PaintCells, RestoreRect,
// MoveCells and the text stream).
void WindowWrite(std::string_view text, int row, int column, std::uint8_t attr);
void PaintCells(int count, int row, int column, std::uint8_t attr);

// Cell buffers: two bytes a cell, rows one after the other. Buffers come from the heap
// (platform::GetMem) with exactly width * height * 2 bytes.
using CellBuffer = std::uint8_t*;
bool SaveRect(int left, int top, int right, int bottom, bool allocate, CellBuffer& buffer);
void RestoreRect(int left, int top, int right, int bottom, bool release, CellBuffer& buffer);
// The screen itself as a cell buffer (2000 cells).
std::uint8_t* ScreenCells();
void MoveCells(const std::uint8_t* source, std::uint8_t* target, int count);

void DrawFrame(int left, int top, int right, int bottom, std::uint8_t frameAttr,
               std::uint8_t titleAttr, std::string_view title);
void SetBorderChars(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lowerRight,
                    std::uint8_t upperRight, std::uint8_t lowerLeft, std::uint8_t upperLeft);
std::uint8_t MapAttr(std::uint8_t attr);

void SetTextWindow(int left, int top, int right, int bottom);
void ClearWindow();
void ClearToLineEnd();
void MoveCursor(int column, int row);
void MoveCursorAbs(int column, int row);  // ignored off the screen
int CursorColAbs();
int CursorRowAbs();

void CursorNormal();
void CursorInsert();
void CursorBlock();
void CursorHidden();
void SetCursorShape(std::uint8_t firstLine, std::uint8_t lastLine);
std::uint8_t CursorFirstLine();
std::uint8_t CursorLastLine();
void SaveCursor(std::uint16_t& position, std::uint16_t& shape);
void RestoreCursor(std::uint16_t position, std::uint16_t shape);

// Keys are read only through the BIOS keyboard service (vector 16h), so that its hooks
// (help hot key, instance guard) see every key.
KeyCode ReadKeyCode();
std::uint8_t ReadKeyChar();
bool KeyWaiting();
bool PeekKeyCode(KeyCode& code);
// Forgets a pending scan code of ReadKeyChar (tests start clean with it).
void ClearPendingScan();

void DelayMs(unsigned ms);
void SoundOn(unsigned hz);
void SoundOff();
// 500 Hz for 100 ms: the answer to a key that cannot act.
void ErrorBeep();

// Modes 0 and 1 become 2 and 3 (the platform has 80 columns only), 2, 3 and 7 stay, any
// other number becomes 3; bit 8 (43/50 lines) has no effect.
void SetTextMode(std::uint16_t mode);
std::uint8_t ReadVideoMode();

// The screen text stream: characters go through the teletype rules (CR, LF with
// window scrolling, BS, bell) at the cursor, in CurrentAttr, inside TextWindowRect.
void TextOut(std::string_view text);
void TextOutLn(std::string_view text = {});

}  // namespace kurvan::tui
