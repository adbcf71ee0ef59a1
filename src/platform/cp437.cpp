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

void AppendCp437TextAsUtf8(std::string& out, std::string_view cp437) {
  // Printable ASCII and the text controls are themselves: copied in runs.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<std::size_t>(c)] = true;
    for (char c : {'\t', '\n', '\f', '\r'}) plain[static_cast<unsigned char>(c)] = true;
    return plain;
  }();
  // Sixteen bytes at a time while all are printable ASCII or line feeds (a listing's
  // lines are mostly nothing else), one byte at a time otherwise (other controls). Bytes of 0x80 and
  // above are negative as signed chars and so fail the first comparison.
  using Bytes16 = signed char __attribute__((vector_size(16)));
  auto plain16 = [](const char* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    const Bytes16 ok = ((v > 0x1F) & (v < 0x7F)) | (v == '\n');
    std::uint64_t halves[2];
    std::memcpy(halves, &ok, sizeof halves);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
  };
  const char* data = cp437.data();
  const std::size_t n = cp437.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    for (;;) {
      if (j + 16 <= n && plain16(data + j)) {
        j += 16;
        continue;
      }
      // The rest of a text of 16 bytes or more in one look at its last 16 (those before
      // j are plain already).
      if (j < n && n >= 16 && j + 16 > n && plain16(data + n - 16)) {
        j = n;
        break;
      }
      const std::size_t stop = std::min(n, j + 16);
      while (j < stop && kPlain[static_cast<unsigned char>(data[j])]) ++j;
      if (j < stop || j == n) break;
    }
    out.append(data + i, j - i);
    if (j < n) out += GlyphUtf8(static_cast<std::uint8_t>(data[j++]));
    i = j;
  }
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
