/*
 * Reads stroked fonts from raw bytes, keeps them in numbered slots and measures and draws text
 * with the current one. A font's bytes are either handed to registerFont, which stores no copy of
 * them, or read from a file to the heap when selectFont needs them. setStyle has to come before
 * measuring and drawing, because those read the font number, direction, size and g_current that it
 * sets. drawText walks the strokes of each glyph, scales them and passes them to the kernel's
 * moveto and lineto; font number 0 goes straight to the kernel's bitmap text.
 */
#include "charts/graphtext.h"

#include <cmath>

#include "charts/graph.h"
#include "platform/dosfile.h"
#include "platform/memory.h"
#include "store/real48.h"

namespace kurvan::charts {

namespace fontdata {

namespace {
// Reading 0 past the end lets ReadHeader and CharWidth take any offset from the font without a
// check of their own.
std::uint8_t Byte(std::span<const std::uint8_t> d, std::size_t pos) { return pos < d.size() ? d[pos] : 0; }
std::uint16_t Word(std::span<const std::uint8_t> d, std::size_t pos) {
  return static_cast<std::uint16_t>(Byte(d, pos) | (Byte(d, pos + 1) << 8));
}
}  // namespace

int FindPrologueEnd(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size() < 128 ? data.size() : 128;
  for (std::size_t i = 0; i < n; ++i)
    if (data[i] == 0x1A) return static_cast<int>(i);
  return -1;
}

std::string FontName(std::span<const std::uint8_t> data) {
  const int k = FindPrologueEnd(data);
  if (k < 0) return "";
  std::string name;
  // The name follows the 0x1A and the two-byte header offset. Cut short, it is filled up with zero
  // characters and matches no slot.
  for (std::size_t i = 0; i < 4; ++i) name.push_back(static_cast<char>(Byte(data, static_cast<std::size_t>(k) + 3 + i)));
  return name;
}

int ReadHeader(std::span<const std::uint8_t> data, StrokeFont& font) {
  const int k = FindPrologueEnd(data);
  if (k < 0) return -2;
  const std::uint16_t h = Word(data, static_cast<std::size_t>(k) + 1);
  font.headerOffset = h;
  font.charCount = Byte(data, h + 1u);  // a 16-bit field of which only the low byte counts
  font.firstChar = Byte(data, h + 4u);
  font.strokeOffset = Word(data, h + 5u);
  font.top = Byte(data, h + 8u);
  // Signed: 0xF9 gives -7, so top - bottom in textHeight adds the part below the baseline.
  font.bottom = static_cast<std::int8_t>(Byte(data, h + 10u));
  font.offsetTable = static_cast<std::uint16_t>(h + 16);
  // With a header at 128 and 100 characters the offset table starts at 144 and, at two bytes an
  // entry, the width table at 344.
  font.widthTable = static_cast<std::uint16_t>(font.offsetTable + 2 * font.charCount);
  font.data = data;
  return 0;
}

int CharWidth(const StrokeFont& font, unsigned c) {
  if (c < font.firstChar || c - font.firstChar >= font.charCount) return 0;
  return Byte(font.data, static_cast<std::size_t>(font.widthTable) + (c - font.firstChar));
}

}  // namespace fontdata

namespace GraphText {

int CurrentFontNumber = 0;
int Direction = 0;
int CharSize = 4;

namespace {

std::array<FontSlot, kSlots> g_slots = {{
    {"TRIP", "TRIP.CHR", false, {}},
    {"LITT", "LITT.CHR", false, {}},
    {"SANS", "SANS.CHR", false, {}},
    {"GOTH", "GOTH.CHR", false, {}},
    {"GREK", "GREK.CHR", false, {}},
    {"SCRI", "SCRI.CHR", false, {}},
    {"BRDL", "BRDL.CHR", false, {}},
}};
StrokeFont* g_current = nullptr;

FontSlot& SlotAt(int n) { return g_slots[static_cast<std::size_t>(n - 1)]; }

// The bytes of a font read from a file live on the program's heap.
void ReleaseFileFont(StrokeFont& font) {
  if (font.held || font.data.empty()) return;
  platform::FreeMem(const_cast<std::uint8_t*>(font.data.data()), font.data.size());
  font.data = {};
  font.dataSize = 0;
}

// Rounds halves away from zero.
int RoundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

const StrokeFont* CurrentStrokeFont() { return g_current; }
const FontSlot& Slot(int n) { return SlotAt(n); }

void InitGraphText() {
  for (FontSlot& s : g_slots) {
    // The bytes must go first; the reset after this drops the slot's pointer to them.
    ReleaseFileFont(s.font);
    s.font = StrokeFont{};
    s.used = false;
  }
  g_current = nullptr;
  CurrentFontNumber = 0;
  Direction = 0;
  CharSize = 4;
}

double SizeFactor(int size) {
  // The factors are kept as six-byte reals, as the engine has always computed them.
  static const std::array<double, 11> factors = [] {
    constexpr double exact[11] = {1.0, 0.571428571, 0.642857143, 0.75, 1.0, 1.321428571,
                                  1.642857143, 2.0, 2.5, 3.0, 4.0};
    std::array<double, 11> f{};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = store::Real48(exact[i]).ToDouble();
    return f;
  }();
  if (size < 0) size = 0;
  if (size > 10) size = 10;
  return factors[static_cast<std::size_t>(size)];
}

int registerFont(std::span<const std::uint8_t> data) {
  const std::string name = fontdata::FontName(data);
  if (name.empty()) return -1;
  for (int n = 1; n <= kSlots; ++n) {
    FontSlot& slot = SlotAt(n);
    if (name != slot.name) continue;
    if (g_current == &slot.font) g_current = nullptr;
    ReleaseFileFont(slot.font);
    slot.font = StrokeFont{};
    slot.used = true;
    fontdata::ReadHeader(data, slot.font);
    slot.font.held = true;
    // setStyle may have chosen this number already; the slot then becomes current with its new
    // bytes.
    if (CurrentFontNumber == n) g_current = &slot.font;
    return 0;
  }
  return -1;
}

int loadFontFile(int n) {
  FontSlot& slot = SlotAt(n);
  StrokeFont& font = slot.font;
  platform::dos::File file;
  if (platform::dos::Open(file, slot.fileName, platform::dos::OpenMode::Read) != platform::dos::kOk) return -8;
  std::uint64_t size = 0;
  if (platform::dos::SizeOf(file, size) != platform::dos::kOk) return -8;
  // The record keeps the size in 16 bits: a larger file is more than the engine holds.
  if (size > 0xFFFF || size > platform::MaxAvail()) return -9;
  std::uint8_t* block = nullptr;
  if (size > 0) {
    platform::SoftFailScope soft;
    block = static_cast<std::uint8_t*>(platform::GetMem(static_cast<std::size_t>(size)));
    if (!block) return -9;
  }
  std::size_t got = 0;
  if (size > 0) platform::dos::Read(file, block, static_cast<std::size_t>(size), &got);
  platform::dos::Close(file);
  // The slot's former font goes only after the new block is there, so a file that cannot be opened
  // or held in memory leaves it as it was.
  ReleaseFileFont(font);
  font = StrokeFont{};
  // Bytes the file did not yield stay zero; the span covers only what was allocated.
  font.data = std::span<const std::uint8_t>(block, static_cast<std::size_t>(size));
  font.dataSize = static_cast<std::uint16_t>(size);
  const std::span<const std::uint8_t> data = font.data;
  // On -2 the block stays in font.data with held still false, so a later ReleaseFileFont frees it.
  if (fontdata::ReadHeader(data, font) != 0) return -2;
  font.held = false;
  return 0;
}

void selectFont(int n) {
  if (n < 1 || n > kSlots) return;
  FontSlot& slot = SlotAt(n);
  if (slot.used && slot.font.held) {
    g_current = &slot.font;
    return;
  }
  // At most one font read from a file is in memory at a time.
  if (g_current && !g_current->held) ReleaseFileFont(*g_current);
  slot.used = true;
  loadFontFile(n);
  // Set even after a failed load: in a slot without bytes CharWidth gives 0 and no stroke is
  // visited, so its text is blank.
  g_current = &slot.font;
}

void setStyle(int font, int direction, int size) {
  CurrentFontNumber = font;
  Direction = direction;
  CharSize = size;
  if (font >= 1 && font <= kSlots) selectFont(font);
  settextstyle(font, direction, size);
}

namespace {
bool StrokeTextCurrent() { return CurrentFontNumber != 0 && g_current; }
}  // namespace

int textWidth(std::string_view s) {
  if (CurrentFontNumber == 0) return textwidth(std::string(s));
  if (!g_current) return 0;
  const double factor = SizeFactor(CharSize);
  int width = 0;
  // Each character is rounded by itself: three characters of width 5 at size 5 take 3 * 7 = 21
  // pixels, not the rounded sum of 20.
  for (unsigned char c : s) width += RoundHalfAway(fontdata::CharWidth(*g_current, c) * factor);
  return width;
}

int textHeight(std::string_view s) {
  if (CurrentFontNumber == 0) return textheight(std::string(s));
  if (!g_current) return 0;
  // Cut down, not rounded: 12 units at size 1 are 6.86 and give 6. The text itself does not matter
  // here.
  return static_cast<int>((g_current->top - g_current->bottom) * SizeFactor(CharSize));
}

void drawText(int x, int y, std::string_view s) {
  const int keepX = getx(), keepY = gety();
  if (CurrentFontNumber == 0) {
    outtextxy(x, y, std::string(s));
    moveto(keepX, keepY);
    return;
  }
  if (!StrokeTextCurrent()) return;
  const StrokeFont& font = *g_current;
  const double factor = SizeFactor(CharSize);
  const bool vertical = Direction == 1;
  // Starts at the bottom of the text's box; vertical text runs up from there.
  moveto(x, y + (vertical ? textWidth(s) : textHeight(s)));
  for (unsigned char c : s) {
    // No advance is added here: the place where a glyph's last stroke leaves the kernel's position
    // is the origin of the next glyph.
    const int cx = getx(), cy = gety();
    fontdata::ForEachStroke(font, c, [&](const StrokeCommand& cmd) {
      int dx = static_cast<int>(cmd.dx * factor);
      int dy = static_cast<int>(cmd.dy * factor);
      if (vertical) {
        // A quarter turn to the left: a stroke 3 to the right becomes one 3 upwards.
        const int t = dx;
        dx = -dy;
        dy = t;
      }
      if (cmd.op == StrokeOp::Move)
        moveto(cx + dx, cy - dy);
      else if (cmd.op == StrokeOp::Draw)
        lineto(cx + dx, cy - dy);
    });
  }
  moveto(keepX, keepY);
}

}  // namespace GraphText

}  // namespace kurvan::charts
