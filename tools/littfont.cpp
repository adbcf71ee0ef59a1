// littfont: makes the stroked font "LITT" that the program carries for its charts,
// from the Hershey simplex font (Debian's hershey-fonts-data, futural.jhf).
//
//   littfont FONT.jhf OUT.cpp [OUT.CHR]
//
// The glyphs are scaled by 0.3 onto the font's grid: capitals 6 units above the
// baseline, small letters 4, descenders 2 below; the advances come out mostly 6, the
// digits 6 and "1" 5. Codes 32-126 come from the Hershey font; the letters of code page
// 437 with umlauts and accents are composed from their base letters and marks; "ß",
// "£" and a wider comma are drawn here. The other codes up to 255 are blanks of width 6. The result is a
// font in the BGI stroked format: 224 characters from code 32, top 10, bottom 2.
// OUT.cpp holds it as a byte array for the program; OUT.CHR, when given, as a file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kScale = 0.3;
constexpr int kFirst = 32;
constexpr int kCount = 224;
constexpr int kTop = 10;
constexpr int kBottom = 2;
constexpr int kBlankAdvance = 6;

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};
using Stroke = std::vector<Point>;
struct Glyph {
  std::vector<Stroke> strokes;
  int advance = kBlankAdvance;
};

int Round(double v) { return static_cast<int>(std::lround(v)); }

// One line of a .jhf file: id (5), vertex count (3), then pairs of letters, each
// letter minus 'R' a coordinate; the first pair is the left and right bound, " R" lifts
// the pen. Hershey's y grows downwards with the baseline at 9.
bool ParseHershey(const std::string& line, Glyph& g) {
  if (line.size() < 10) return false;
  const int count = std::atoi(line.substr(5, 3).c_str());
  const std::string pairs = line.substr(8);
  if (count < 1 || pairs.size() < static_cast<std::size_t>(2 * count)) return false;
  const int left = pairs[0] - 'R', right = pairs[1] - 'R';
  g.advance = Round((right - left) * kScale);
  Stroke current;
  auto flush = [&] {
    if (!current.empty()) g.strokes.push_back(current);
    current.clear();
  };
  for (int i = 1; i < count; ++i) {
    const char cx = pairs[static_cast<std::size_t>(2 * i)], cy = pairs[static_cast<std::size_t>(2 * i + 1)];
    if (cx == ' ' && cy == 'R') {
      flush();
      continue;
    }
    const Point p{Round((cx - 'R' - left) * kScale), Round((9 - (cy - 'R')) * kScale)};
    if (current.empty() || !(current.back() == p)) current.push_back(p);
  }
  flush();
  return true;
}

enum class Mark { Dots, Acute, Grave, Circumflex, Ring, Cedilla, Tilde };

// The ink's horizontal middle.
int InkCentre(const Glyph& g) {
  int lo = 1000, hi = -1000;
  for (const Stroke& s : g.strokes)
    for (const Point& p : s) {
      lo = std::min(lo, p.x);
      hi = std::max(hi, p.x);
    }
  return lo > hi ? g.advance / 2 : (lo + hi + 1) / 2;
}

Glyph Compose(Glyph base, Mark mark, bool capital) {
  // The dot of i and j gives way to the mark.
  std::vector<Stroke> kept;
  for (const Stroke& s : base.strokes) {
    bool high = true;
    for (const Point& p : s) high = high && p.y >= 5;
    if (!(high && !capital)) kept.push_back(s);
  }
  base.strokes = kept;
  const int c = InkCentre(base);
  const int y = capital ? 8 : 6;  // dots; the other marks span y - 1 .. y
  auto add = [&](Stroke s) { base.strokes.push_back(std::move(s)); };
  switch (mark) {
    case Mark::Dots:
      add({{c - 1, y}, {c - 1, y}});
      add({{c + 1, y}, {c + 1, y}});
      break;
    case Mark::Acute: add({{c - 1, y - 1}, {c + 1, y}}); break;
    case Mark::Grave: add({{c - 1, y}, {c + 1, y - 1}}); break;
    case Mark::Circumflex: add({{c - 1, y - 1}, {c, y}, {c + 1, y - 1}}); break;
    case Mark::Ring: add({{c, y - 1}, {c - 1, y}, {c, y + 1}, {c + 1, y}, {c, y - 1}}); break;
    case Mark::Cedilla: add({{c, 0}, {c, -1}, {c - 1, -2}}); break;
    case Mark::Tilde: add({{c - 2, y - 1}, {c - 1, y}, {c + 1, y - 1}, {c + 2, y}}); break;
  }
  return base;
}

struct Composed {
  int code;
  char base;
  Mark mark;
};
constexpr Composed kComposed[] = {
    {0x80, 'C', Mark::Cedilla},    {0x81, 'u', Mark::Dots},       {0x82, 'e', Mark::Acute},
    {0x83, 'a', Mark::Circumflex}, {0x84, 'a', Mark::Dots},       {0x85, 'a', Mark::Grave},
    {0x86, 'a', Mark::Ring},       {0x87, 'c', Mark::Cedilla},    {0x88, 'e', Mark::Circumflex},
    {0x89, 'e', Mark::Dots},       {0x8A, 'e', Mark::Grave},      {0x8B, 'i', Mark::Dots},
    {0x8C, 'i', Mark::Circumflex}, {0x8D, 'i', Mark::Grave},      {0x8E, 'A', Mark::Dots},
    {0x8F, 'A', Mark::Ring},       {0x90, 'E', Mark::Acute},      {0x93, 'o', Mark::Circumflex},
    {0x94, 'o', Mark::Dots},       {0x95, 'o', Mark::Grave},      {0x96, 'u', Mark::Circumflex},
    {0x97, 'u', Mark::Grave},      {0x98, 'y', Mark::Dots},       {0x99, 'O', Mark::Dots},
    {0x9A, 'U', Mark::Dots},       {0xA0, 'a', Mark::Acute},      {0xA1, 'i', Mark::Acute},
    {0xA2, 'o', Mark::Acute},      {0xA3, 'u', Mark::Acute},      {0xA4, 'n', Mark::Tilde},
    {0xA5, 'N', Mark::Tilde},
};

// Letters the Hershey font lacks, drawn on the font's grid.
Glyph SharpS() {
  return {{{{1, -2}, {1, 5}, {2, 6}, {4, 6}, {5, 5}, {5, 4}, {3, 3}, {5, 2}, {5, 1}, {4, 0}, {3, 0}}}, 6};
}
// The comma of every price label, clear of its neighbours.
Glyph Comma() { return {{{{1, 1}, {2, 1}, {2, 0}, {1, -1}}}, 3}; }
Glyph Pound() {
  return {{{{5, 5}, {4, 6}, {3, 6}, {2, 5}, {2, 1}, {1, 0}, {5, 0}}, {{1, 3}, {4, 3}}}, 6};
}

std::vector<Glyph> BuildGlyphs(const std::vector<Glyph>& ascii) {
  std::vector<Glyph> glyphs(kCount);
  for (std::size_t i = 0; i < ascii.size() && i < glyphs.size(); ++i) glyphs[i] = ascii[i];
  // Tabular digits, the narrower "1" as the font has always had it.
  for (char d = '0'; d <= '9'; ++d) glyphs[static_cast<std::size_t>(d - kFirst)].advance = d == '1' ? 5 : 6;
  for (const Composed& c : kComposed) {
    const Glyph& base = glyphs[static_cast<std::size_t>(c.base - kFirst)];
    glyphs[static_cast<std::size_t>(c.code - kFirst)] = Compose(base, c.mark, c.base >= 'A' && c.base <= 'Z');
  }
  glyphs[',' - kFirst] = Comma();
  glyphs[0xE1 - kFirst] = SharpS();
  glyphs[0x9C - kFirst] = Pound();
  return glyphs;
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned v) {
  out[at] = static_cast<std::uint8_t>(v & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A stroke command: the opcode's high bit in bit 7 of the first byte, its low bit in
// bit 7 of the second, dx and dy as 7-bit two's complement.
void Command(std::vector<std::uint8_t>& out, int op, int dx, int dy) {
  out.push_back(static_cast<std::uint8_t>(((op >> 1) << 7) | (dx & 0x7F)));
  out.push_back(static_cast<std::uint8_t>(((op & 1) << 7) | (dy & 0x7F)));
}

std::vector<std::uint8_t> EncodeFont(const std::vector<Glyph>& glyphs) {
  std::vector<std::uint8_t> strokes;
  std::vector<unsigned> offsets;
  for (const Glyph& g : glyphs) {
    offsets.push_back(static_cast<unsigned>(strokes.size()));
    for (const Stroke& s : g.strokes) {
      Command(strokes, 2, s[0].x, s[0].y);
      if (s.size() == 1) Command(strokes, 3, s[0].x, s[0].y);  // a dot
      for (std::size_t i = 1; i < s.size(); ++i) Command(strokes, 3, s[i].x, s[i].y);
    }
    Command(strokes, 2, g.advance, 0);
    Command(strokes, 0, 0, 0);
  }

  const std::string prologue =
      std::string("PK\x08\x08", 4) + "KURVAN stroked font LITT, from the Hershey simplex font\r\n";
  std::vector<std::uint8_t> out(prologue.begin(), prologue.end());
  out.push_back(0x1A);
  const std::size_t k = out.size() - 1;
  constexpr unsigned kHeader = 0x80;
  out.resize(kHeader, 0);
  const unsigned strokeOffset = 16 + 3 * kCount;  // header, offset table, width table
  const unsigned dataSize = strokeOffset + static_cast<unsigned>(strokes.size());
  Put16(out, k + 1, kHeader);
  for (int i = 0; i < 4; ++i) out[k + 3 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>("LITT"[i]);
  Put16(out, k + 7, dataSize);
  out[k + 9] = 1;  // version 1.0
  out[k + 10] = 0;

  std::vector<std::uint8_t> header(16, 0);
  header[0] = '+';
  Put16(header, 1, kCount);
  header[4] = kFirst;
  Put16(header, 5, strokeOffset);
  header[7] = 0;  // no scan flag
  header[8] = kTop;
  header[9] = 0;  // baseline
  header[10] = static_cast<std::uint8_t>(kBottom);
  out.insert(out.end(), header.begin(), header.end());
  for (unsigned o : offsets) {
    out.push_back(static_cast<std::uint8_t>(o & 0xFF));
    out.push_back(static_cast<std::uint8_t>(o >> 8));
  }
  for (const Glyph& g : glyphs) out.push_back(static_cast<std::uint8_t>(g.advance));
  out.insert(out.end(), strokes.begin(), strokes.end());
  return out;
}

std::string AsCpp(const std::vector<std::uint8_t>& font) {
  std::ostringstream s;
  s << "// Made by tools/littfont from the Hershey simplex font; do not edit.\n"
       "#include \"charts/littfont.h\"\n\n"
       "namespace kurvan::charts {\n\nnamespace {\nconstexpr std::uint8_t kLitt[] = {";
  for (std::size_t i = 0; i < font.size(); ++i) {
    if (i % 16 == 0) s << "\n   ";
    s << ' ' << static_cast<unsigned>(font[i]) << ',';
  }
  s << "\n};\n}  // namespace\n\nstd::span<const std::uint8_t> LittFont() { return kLitt; }\n\n"
       "}  // namespace kurvan::charts\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: littfont FONT.jhf OUT.cpp [OUT.CHR]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "littfont: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<Glyph> ascii;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Glyph g;
    if (ParseHershey(line, g)) ascii.push_back(g);
  }
  if (ascii.size() < 95) {
    std::cerr << "littfont: " << argv[1] << " holds " << ascii.size() << " glyphs, not the 95 from code 32\n";
    return 1;
  }
  const std::vector<std::uint8_t> font = EncodeFont(BuildGlyphs(ascii));
  std::ofstream(argv[2]) << AsCpp(font);
  if (argc > 3) std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(font.data()),
                                                               static_cast<std::streamsize>(font.size()));
  return 0;
}
