#include "platform/cp437.h"

#include <algorithm>
#include <cstring>

namespace kurvan::platform {

namespace {
struct GlyphTable {
  std::array<std::string, 256> utf8;
  GlyphTable() {
    for (int i = 0; i < 256; ++i) {
      char32_t cp = kCp437ToUnicode[static_cast<std::size_t>(i)];
      AppendUtf8(utf8[static_cast<std::size_t>(i)], cp);
    }
  }
};
const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}
}  // namespace

void AppendUtf8(std::string& s, char32_t cp) {
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string_view GlyphUtf8(std::uint8_t ch) { return Glyphs().utf8[ch]; }

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) out += GlyphUtf8(static_cast<std::uint8_t>(c));
  return out;
}

namespace {

// A byte of text as UTF-8: its length and bytes (no glyph takes more than three).
struct TextGlyph {
  std::uint8_t length = 0;
  char bytes[3] = {};
};

const std::array<TextGlyph, 256>& TextGlyphs() {
  static const std::array<TextGlyph, 256> table = [] {
    std::array<TextGlyph, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const char self = static_cast<char>(c);
      const bool control = self == '\t' || self == '\n' || self == '\f' || self == '\r';
      const std::string_view utf8 = control ? std::string_view(&self, 1) : GlyphUtf8(static_cast<std::uint8_t>(c));
      TextGlyph& g = t[static_cast<std::size_t>(c)];
      g.length = static_cast<std::uint8_t>(utf8.size());
      utf8.copy(g.bytes, sizeof g.bytes);
    }
    return t;
  }();
  return table;
}

// True when all sixteen bytes at p are printable ASCII or line feeds (a listing's lines
// are mostly nothing else). Bytes of 0x80 and above are negative as signed chars and so
// fail the first comparison.
bool Plain16(const char* p) {
  using Bytes16 = signed char __attribute__((vector_size(16)));
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  const Bytes16 ok = ((v > 0x1F) & (v < 0x7F)) | (v == '\n');
  std::uint64_t halves[2];
  std::memcpy(halves, &ok, sizeof halves);
  return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

}  // namespace

char* Cp437TextToUtf8(std::string_view cp437, char* out) {
  const std::array<TextGlyph, 256>& glyphs = TextGlyphs();
  const char* p = cp437.data();
  const char* const end = p + cp437.size();
  while (p < end) {
    // Plain runs sixteen bytes at a time, the other bytes (and the last few) by the table.
    if (end - p >= 16 && Plain16(p)) {
      std::memcpy(out, p, 16);
      out += 16;
      p += 16;
      continue;
    }
    for (const char* stop = std::min(end, p + 16); p < stop; ++p) {
      const TextGlyph& g = glyphs[static_cast<unsigned char>(*p)];
      std::memcpy(out, g.bytes, sizeof g.bytes);  // room for three, as promised
      out += g.length;
    }
  }
  return out;
}

void AppendCp437TextAsUtf8(std::string& out, std::string_view cp437) {
  const std::size_t before = out.size();
  out.resize(before + 3 * cp437.size());
  char* const start = out.data();
  out.resize(static_cast<std::size_t>(Cp437TextToUtf8(cp437, start + before) - start));
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    int b = UnicodeToCp437(DecodeUtf8(utf8, i));
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace kurvan::platform
