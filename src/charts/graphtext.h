// GraphText: the program's own text engine for graphics mode. It reads stroked fonts
// (the BGI .CHR format) and draws each glyph as line segments through the kernel's
// moveto and lineto, so chart text never depends on the kernel finding a font file.
// Seven named font slots; the font the charts use is held in the program's image and
// registered at start-up, the others would be read from files in the current
// directory. Font 0 is the kernel's 8x8 bitmap font: width, height and output of text
// in it are the kernel's.
//
// Every read of font bytes is checked against the font's size: a font of any content
// (truncated, without its 0x1A, offsets or counts pointing past its end) draws what
// lies inside its bytes and nothing else.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kurvan::charts {

// The header fields of a stroked font, as read from its bytes.
struct StrokeFont {
  std::uint16_t headerOffset = 0;
  std::uint16_t charCount = 0;
  std::uint16_t firstChar = 0;
  std::uint16_t strokeOffset = 0;  // relative to the header
  std::uint16_t top = 0;           // capitals above the baseline, font units
  std::int16_t bottom = 0;         // lower limit, font units
  std::uint16_t offsetTable = 0;   // header offset + 16
  std::uint16_t widthTable = 0;    // offset table + 2 * character count
  std::uint16_t dataSize = 0;      // size of a font read from a file
  bool held = false;               // held in the program's image, never released
  std::span<const std::uint8_t> data;
};

// One command of a glyph's stroke list. dx to the right, dy upwards, from the glyph's
// origin on the baseline.
enum class StrokeOp : std::uint8_t { End = 0, None = 1, Move = 2, Draw = 3 };
struct StrokeCommand {
  StrokeOp op;
  int dx, dy;
};

// The font reader, over nothing but the bytes given.
namespace fontdata {
// Position of the prologue's 0x1A within the first 128 bytes, or -1.
int FindPrologueEnd(std::span<const std::uint8_t> data);
// The 4-character font name behind the prologue ("" without a 0x1A).
std::string FontName(std::span<const std::uint8_t> data);
// Fills the header fields from the bytes: 0, or -2 without a 0x1A in the first 128
// bytes (font left unchanged then). Fields beyond the end of the bytes read as 0.
int ReadHeader(std::span<const std::uint8_t> data, StrokeFont& font);
// Width-table entry of character code c; 0 outside the font's range or bytes.
int CharWidth(const StrokeFont& font, unsigned c);
// Calls visit(StrokeCommand) for each command of character code c up to, not
// including, the end command; stops at the end of the bytes. Nothing for a code outside
// the font's range.
template <class Visit>
void ForEachStroke(const StrokeFont& font, unsigned c, Visit&& visit);
}  // namespace fontdata

namespace GraphText {

inline constexpr int kSlots = 7;

// A slot of the font table: name, file name, and its font once first used.
struct FontSlot {
  const char* name;
  const char* fileName;
  bool used = false;
  StrokeFont font;
};

// Engine state (start values: font 0, no current stroked font, direction 0, size 4).
extern int CurrentFontNumber;
extern int Direction;
extern int CharSize;
// The current stroked font (a slot's), or nullptr.
const StrokeFont* CurrentStrokeFont();
// The slot 1..7 (for tests and the start-up).
const FontSlot& Slot(int n);

// Module initialisation: the font table emptied (a file font released), the state
// back to its start values.
void InitGraphText();

// The size factor of a text size (0 and sizes outside 1..10 take 1 and 10's bounds).
double SizeFactor(int size);

// Makes a font held in the program known: its slot is found by its name. 0, or -1 for
// data without a 0x1A in its first 128 bytes or with a name not in the table.
int registerFont(std::span<const std::uint8_t> data);
// Stores font, direction and size; a font 1..7 is selected; the kernel is told too.
void setStyle(int font, int direction, int size);
// Makes slot n (1..7) current, reading its file unless the font is held.
void selectFont(int n);
// Reads slot n's file from the current directory: 0, -8 cannot open, -9 no memory
// for it, -2 no 0x1A within its first 128 bytes.
int loadFontFile(int n);
int textWidth(std::string_view s);
int textHeight(std::string_view s);
// Draws s with its top-left corner at (x, y); the kernel's current position is kept.
void drawText(int x, int y, std::string_view s);

}  // namespace GraphText

// ---------------------------------------------------------------------------------
namespace fontdata {
template <class Visit>
void ForEachStroke(const StrokeFont& font, unsigned c, Visit&& visit) {
  if (c < font.firstChar || c - font.firstChar >= font.charCount) return;
  const std::size_t size = font.data.size();
  const std::size_t entry = font.offsetTable + 2u * (c - font.firstChar);
  if (entry + 1 >= size) return;
  const unsigned rel = font.data[entry] | (font.data[entry + 1] << 8);
  std::size_t pos = static_cast<std::size_t>(font.headerOffset) + font.strokeOffset + rel;
  auto seven = [](std::uint8_t b) { return (b & 0x40) ? static_cast<int>(b & 0x7F) - 128 : static_cast<int>(b & 0x7F); };
  while (pos + 1 < size) {
    const std::uint8_t a = font.data[pos], b = font.data[pos + 1];
    pos += 2;
    const auto op = static_cast<StrokeOp>(((a >> 7) << 1) | (b >> 7));
    if (op == StrokeOp::End) return;
    visit(StrokeCommand{op, seven(a), seven(b)});
  }
}
}  // namespace fontdata

}  // namespace kurvan::charts
