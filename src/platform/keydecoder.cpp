#include "platform/keydecoder.h"

#include <array>

#include "platform/cp437.h"

namespace kurvan::platform {

namespace {

constexpr unsigned kShift = KeyDecoder::kShift, kAlt = KeyDecoder::kAlt, kCtrl = KeyDecoder::kCtrl;
constexpr char kEsc = '\x1b';

constexpr KeyCode Code(unsigned scan, unsigned ch) { return static_cast<KeyCode>((scan << 8) | ch); }

// US scan code of the key that types a printable ASCII character (shifted or not).
std::uint8_t UsScan(char c) {
  static constexpr std::string_view rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static constexpr std::string_view shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                                 "ZXCVBNM<>?"};
  static constexpr std::uint8_t first[] = {0x02, 0x10, 0x1E, 0x2C};
  for (int r = 0; r < 4; ++r) {
    if (auto p = rows[r].find(c); p != std::string_view::npos) return static_cast<std::uint8_t>(first[r] + p);
    if (auto p = shifted[r].find(c); p != std::string_view::npos) return static_cast<std::uint8_t>(first[r] + p);
  }
  if (c == ' ') return 0x39;
  if (c == '\\' || c == '|') return 0x2B;
  return 0;
}

// Scan code of a code page 437 character on the German keyboard (only where it differs
// from "no key": the umlauts, ß and the few other characters printed on its keys).
std::uint8_t GermanScan(std::uint8_t ch) {
  switch (ch) {
    case 0x94: case 0x99: return 0x27;  // ö Ö
    case 0x84: case 0x8E: return 0x28;  // ä Ä
    case 0x81: case 0x9A: return 0x1A;  // ü Ü
    case 0xE1: return 0x0C;             // ß
    case 0x15: return 0x04;             // § (Shift+3)
    case 0xF8: return 0x29;             // ° (Shift+^)
    case 0xFD: return 0x03;             // ² (AltGr+2)
    case 0xE6: return 0x32;             // µ (AltGr+M)
    default: return 0;
  }
}

// The keys that have names rather than characters, with their BIOS codes (enhanced
// keyboard, int 16h function 10h) plain, with Shift, with Ctrl and with Alt.
enum class Named { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kBegin,
                   kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12 };
struct NamedCodes {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<NamedCodes, 23> kNamed = {{
    {0x48, 0x48, 0x8D, 0x98},  // up
    {0x50, 0x50, 0x91, 0xA0},  // down
    {0x4B, 0x4B, 0x73, 0x9B},  // left
    {0x4D, 0x4D, 0x74, 0x9D},  // right
    {0x47, 0x47, 0x77, 0x97},  // home
    {0x4F, 0x4F, 0x75, 0x9F},  // end
    {0x49, 0x49, 0x84, 0x99},  // page up
    {0x51, 0x51, 0x76, 0xA1},  // page down
    {0x52, 0x52, 0x92, 0xA2},  // insert
    {0x53, 0x53, 0x93, 0xA3},  // delete
    {0x4C, 0x4C, 0x8F, 0x4C},  // keypad 5 without Num Lock
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A}, {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D}, {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70}, {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};

KeyCode NamedKey(Named k, unsigned mods) {
  const NamedCodes& c = kNamed[static_cast<std::size_t>(k)];
  std::uint8_t scan = (mods & kAlt) ? c.alt : (mods & kCtrl) ? c.ctrl : (mods & kShift) ? c.shift : c.plain;
  return Code(scan, 0);
}

// Modifier parameter of xterm and kitty (1 + bits: shift 1, alt 2, ctrl 4, super 8,
// hyper 16, meta 32, caps lock 64, num lock 128) -> our bits. Meta counts as Alt.
unsigned Mods(long param) {
  if (param < 2) return 0;
  unsigned bits = static_cast<unsigned>(param - 1);
  unsigned mods = 0;
  if (bits & 1) mods |= kShift;
  if (bits & (2 | 32)) mods |= kAlt;
  if (bits & 4) mods |= kCtrl;
  return mods;
}

KeyStep Key(std::size_t length, KeyCode key) { return {KeyStep::kKey, length, key}; }
KeyStep Drop(std::size_t length) { return {KeyStep::kDrop, length, 0}; }
KeyStep NeedMore() { return {KeyStep::kNeedMore, 0, 0}; }
// A key that may be "no key" (0): dropped then.
KeyStep KeyOrDrop(std::size_t length, KeyCode key) { return key ? Key(length, key) : Drop(length); }

// One UTF-8 sequence at s[pos].
struct Utf8 {
  enum { kOk, kIncomplete, kInvalid } status;
  char32_t cp;
  std::size_t length;
};
Utf8 DecodeUtf8At(std::string_view s, std::size_t pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return {Utf8::kOk, b0, 1};
  int extra = b0 >= 0xF8 ? -1 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : -1;
  if (extra < 0) return {Utf8::kInvalid, 0, 1};
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if (pos + k >= s.size()) return {Utf8::kIncomplete, 0, 0};
    auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0) != 0x80) return {Utf8::kInvalid, 0, static_cast<std::size_t>(k)};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Utf8::kOk, cp, static_cast<std::size_t>(extra + 1)};
}

// A control byte typed on its own (not after ESC).
KeyCode ControlKey(unsigned char b) {
  switch (b) {
    case 0x00: return Code(0x03, 0x00);  // Ctrl+@ / Ctrl+Space
    case 0x08: return Code(0x0E, 0x08);  // Backspace (or Ctrl+H)
    case 0x09: return Code(0x0F, 0x09);  // Tab
    case 0x0A: return Code(0x1C, 0x0A);  // Ctrl+Return, Ctrl+J
    case 0x0D: return Code(0x1C, 0x0D);  // Return
    case 0x1C: return Code(0x2B, 0x1C);  // Ctrl+Backslash
    case 0x1D: return Code(0x1B, 0x1D);  // Ctrl+]
    case 0x1E: return Code(0x07, 0x1E);  // Ctrl+^
    case 0x1F: return Code(0x0C, 0x1F);  // Ctrl+_
    case 0x7F: return Code(0x0E, 0x08);  // Backspace
    default: return Code(UsScan(static_cast<char>('a' + b - 1)), b);  // Ctrl+A .. Ctrl+Z
  }
}

// Keys of kitty's private-use code points (keypad and the like) as characters or names.
KeyCode KittyFunctionalKey(long code, unsigned mods) {
  if (code >= 57399 && code <= 57408) return KeyForCodePoint(static_cast<char32_t>('0' + (code - 57399)), mods);
  switch (code) {
    case 57409: return KeyForCodePoint('.', mods);
    case 57410: return KeyForCodePoint('/', mods);
    case 57411: return KeyForCodePoint('*', mods);
    case 57412: return KeyForCodePoint('-', mods);
    case 57413: return KeyForCodePoint('+', mods);
    case 57414: return KeyForCodePoint('\r', mods);
    case 57415: return KeyForCodePoint('=', mods);
    case 57416: return KeyForCodePoint(',', mods);
    case 57417: return NamedKey(Named::kLeft, mods);
    case 57418: return NamedKey(Named::kRight, mods);
    case 57419: return NamedKey(Named::kUp, mods);
    case 57420: return NamedKey(Named::kDown, mods);
    case 57421: return NamedKey(Named::kPgUp, mods);
    case 57422: return NamedKey(Named::kPgDn, mods);
    case 57423: return NamedKey(Named::kHome, mods);
    case 57424: return NamedKey(Named::kEnd, mods);
    case 57425: return NamedKey(Named::kIns, mods);
    case 57426: return NamedKey(Named::kDel, mods);
    case 57427: return NamedKey(Named::kBegin, mods);
    default: return 0;  // F13 and up, media keys, lone modifiers, lock keys
  }
}

// The "number ~" keys of the VT220 and xterm.
KeyCode TildeKey(long number, unsigned mods) {
  switch (number) {
    case 1: case 7: return NamedKey(Named::kHome, mods);
    case 2: return NamedKey(Named::kIns, mods);
    case 3: return NamedKey(Named::kDel, mods);
    case 4: case 8: return NamedKey(Named::kEnd, mods);
    case 5: return NamedKey(Named::kPgUp, mods);
    case 6: return NamedKey(Named::kPgDn, mods);
    case 11: return NamedKey(Named::kF1, mods);
    case 12: return NamedKey(Named::kF2, mods);
    case 13: return NamedKey(Named::kF3, mods);
    case 14: return NamedKey(Named::kF4, mods);
    case 15: return NamedKey(Named::kF5, mods);
    case 17: return NamedKey(Named::kF6, mods);
    case 18: return NamedKey(Named::kF7, mods);
    case 19: return NamedKey(Named::kF8, mods);
    case 20: return NamedKey(Named::kF9, mods);
    case 21: return NamedKey(Named::kF10, mods);
    case 23: return NamedKey(Named::kF11, mods);
    case 24: return NamedKey(Named::kF12, mods);
    default: return 0;
  }
}

// The keys a letter ends: CSI [1;mods] letter and SS3 [mods] letter.
KeyCode LetterKey(char final, unsigned mods) {
  switch (final) {
    case 'A': return NamedKey(Named::kUp, mods);
    case 'B': return NamedKey(Named::kDown, mods);
    case 'C': return NamedKey(Named::kRight, mods);
    case 'D': return NamedKey(Named::kLeft, mods);
    case 'H': return NamedKey(Named::kHome, mods);
    case 'F': return NamedKey(Named::kEnd, mods);
    case 'E': case 'G': return NamedKey(Named::kBegin, mods);
    case 'P': return NamedKey(Named::kF1, mods);
    case 'Q': return NamedKey(Named::kF2, mods);
    case 'R': return NamedKey(Named::kF3, mods);
    case 'S': return NamedKey(Named::kF4, mods);
    case 'Z': return Code(0x0F, 0x00);  // Shift+Tab
    default: return 0;
  }
}

// Parameters of a control sequence: numbers separated by ';', each taking the first of
// its ':' sub-parameters; -1 where one is empty.
std::vector<long> Params(std::string_view p) {
  std::vector<long> out;
  long value = -1;
  bool sub = false;
  for (char c : p) {
    if (c == ';') {
      out.push_back(value);
      value = -1;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9' && !sub) {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 10'000'000) value = 10'000'000;
    }
  }
  out.push_back(value);
  return out;
}
long Param(const std::vector<long>& p, std::size_t i) { return i < p.size() ? p[i] : -1; }

constexpr std::size_t kMaxString = 4096;  // longest sequence or reply string we wait for

// ESC [ ... : input[0..1] is "ESC [".
KeyStep DecodeCsi(std::string_view in, bool atEnd) {
  const std::size_t n = in.size();
  if (n == 2) return atEnd ? Key(2, KeyForCodePoint('[', kAlt)) : NeedMore();
  // The Linux console's F1-F5: ESC [ [ A .. E.
  if (in[2] == '[') {
    if (n == 3) return atEnd ? Drop(3) : NeedMore();
    char f = in[3];
    if (f >= 'A' && f <= 'E') return Key(4, NamedKey(static_cast<Named>(static_cast<int>(Named::kF1) + (f - 'A')), 0));
    return Drop(f >= 0x40 && f <= 0x7E ? 4 : 3);
  }
  std::size_t j = 2, paramEnd = 2;
  bool intermediates = false;
  for (;; ++j) {
    if (j == n) return atEnd ? Drop(n) : NeedMore();
    if (j > kMaxString) return Drop(j);  // garbage without end
    auto c = static_cast<unsigned char>(in[j]);
    if (c >= 0x30 && c <= 0x3F) {
      if (intermediates) return Drop(j + 1);
      paramEnd = j + 1;
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediates = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return Drop(j);  // a control byte or ESC inside: the sequence broke off
    }
  }
  const std::size_t length = j + 1;
  const char final = in[j];
  std::string_view params = in.substr(2, paramEnd - 2);
  // The X10 mouse report carries three raw bytes after CSI M.
  if (final == 'M' && params.empty() && !intermediates) {
    if (n < length + 3) return atEnd ? Drop(n) : NeedMore();
    return Drop(length + 3);
  }
  if (intermediates) return Drop(length);
  if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
    return Drop(length);  // replies and reports (device attributes, mouse, kitty flags)
  std::vector<long> p = Params(params);
  switch (final) {
    case '~': {
      if (Param(p, 0) == 27) {  // xterm modifyOtherKeys: CSI 27 ; mods ; code ~
        long code = Param(p, 2);
        if (code < 0 || code > 0x10FFFF) return Drop(length);
        return KeyOrDrop(length, KeyForCodePoint(static_cast<char32_t>(code), Mods(Param(p, 1))));
      }
      return KeyOrDrop(length, TildeKey(Param(p, 0), Mods(Param(p, 1))));
    }
    case 'u': {  // kitty (and xterm formatOtherKeys=1): CSI code ; mods u
      long code = Param(p, 0);
      unsigned mods = Mods(Param(p, 1));
      if (code < 0 || code > 0x10FFFF) return Drop(length);
      if (code >= 57344 && code <= 63743) return KeyOrDrop(length, KittyFunctionalKey(code, mods));
      return KeyOrDrop(length, KeyForCodePoint(static_cast<char32_t>(code), mods));
    }
    default: {
      // CSI [1 ; mods] letter. Any other first number is a report (CSI row;col R is the
      // cursor position, never F3).
      long first = Param(p, 0);
      if (first > 1 || p.size() > 2) return Drop(length);
      return KeyOrDrop(length, LetterKey(final, Mods(Param(p, 1))));
    }
  }
}

// ESC O ... : input[0..1] is "ESC O".
KeyStep DecodeSs3(std::string_view in, bool atEnd) {
  const std::size_t n = in.size();
  if (n == 2) return atEnd ? Key(2, KeyForCodePoint('O', kAlt)) : NeedMore();
  std::size_t j = 2;
  for (;; ++j) {
    if (j == n) return atEnd ? Drop(n) : NeedMore();
    if (j > kMaxString) return Drop(j);  // garbage without end
    auto c = static_cast<unsigned char>(in[j]);
    if (c >= 0x30 && c <= 0x3F) continue;
    if (c >= 0x40 && c <= 0x7E) break;
    return Drop(j);
  }
  const std::size_t length = j + 1;
  const char final = in[j];
  std::vector<long> p = Params(in.substr(2, j - 2));
  unsigned mods = Mods(p.back());  // ESC O 5 A and ESC O 1;5 A both say Ctrl
  static constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyX";
  static constexpr std::string_view kKeypadChars = "*+,-./0123456789=";
  if (final == 'M') return Key(length, KeyForCodePoint('\r', mods));  // keypad Enter
  if (auto k = kKeypadFinals.find(final); k != std::string_view::npos)
    return KeyOrDrop(length, KeyForCodePoint(static_cast<char32_t>(kKeypadChars[k]), mods));
  if (final == 'Z') return Drop(length);
  return KeyOrDrop(length, LetterKey(final, mods));
}

// ESC P / ESC ] / ESC _ / ESC ^ / ESC X: a string (a terminal's reply) up to BEL or ST.
KeyStep DecodeString(std::string_view in, bool atEnd) {
  const std::size_t n = in.size();
  if (n == 2) return atEnd ? KeyOrDrop(2, KeyForCodePoint(static_cast<unsigned char>(in[1]), kAlt)) : NeedMore();
  for (std::size_t j = 2; j < n; ++j) {
    if (in[j] == '\a') return Drop(j + 1);
    if (in[j] == kEsc) {
      if (j + 1 == n) return atEnd ? Drop(n) : NeedMore();
      return Drop(in[j + 1] == '\\' ? j + 2 : j);
    }
  }
  if (atEnd || n > kMaxString) return Drop(n);
  return NeedMore();
}

KeyStep DecodeEscape(std::string_view in, bool atEnd) {
  if (in.size() == 1) return atEnd ? Key(1, Code(0x01, 0x1B)) : NeedMore();
  auto b = static_cast<unsigned char>(in[1]);
  switch (b) {
    case 0x1B: return Key(1, Code(0x01, 0x1B));  // Esc pressed twice
    case '[': return DecodeCsi(in, atEnd);
    case 'O': return DecodeSs3(in, atEnd);
    case 'P': case ']': case '_': case '^': case 'X': return DecodeString(in, atEnd);
    case 0x09: return Key(2, Code(0x0F, 0x00));        // Shift+Tab (ESC TAB)
    case 0x7F: case 0x08: return Key(2, Code(0x0E, 0x00));  // Alt+Backspace
    case 0x0D: case 0x0A: return Key(2, Code(0x1C, 0x00));  // Alt+Return
    default: break;
  }
  if (b < 0x20) return Key(1, Code(0x01, 0x1B));  // Esc, then the control key on its own
  Utf8 u = DecodeUtf8At(in, 1);
  if (u.status == Utf8::kIncomplete) return atEnd ? Drop(in.size()) : NeedMore();
  if (u.status == Utf8::kInvalid) return Key(1, Code(0x01, 0x1B));
  return KeyOrDrop(1 + u.length, KeyForCodePoint(u.cp, kAlt));
}

}  // namespace

KeyCode KeyForCodePoint(char32_t cp, unsigned mods) {
  const bool alt = mods & kAlt, ctrl = mods & kCtrl, shift = mods & kShift;
  switch (cp) {
    case 27: return alt ? Code(0x01, 0) : Code(0x01, 0x1B);
    case 13: return alt ? Code(0x1C, 0) : ctrl ? Code(0x1C, 0x0A) : Code(0x1C, 0x0D);
    case 10: return alt ? Code(0x1C, 0) : Code(0x1C, 0x0A);
    case 9: return alt ? Code(0xA5, 0) : ctrl ? Code(0x94, 0) : shift ? Code(0x0F, 0) : Code(0x0F, 0x09);
    case 8: case 127: return alt ? Code(0x0E, 0) : ctrl ? Code(0x0E, 0x7F) : Code(0x0E, 0x08);
    case 32: return Code(0x39, 0x20);
    default: break;
  }
  if (cp < 0x20) return ControlKey(static_cast<unsigned char>(cp));
  if (cp < 0x7F) {
    char c = static_cast<char>(cp);
    std::uint8_t scan = UsScan(c);
    if (scan == 0) return 0;
    if (alt) {
      if (c >= '1' && c <= '9') return Code(0x78 + (c - '1'), 0);
      if (c == '0') return Code(0x81, 0);
      if (c == '-') return Code(0x82, 0);
      if (c == '=') return Code(0x83, 0);
      return Code(scan, 0);
    }
    if (ctrl) {
      if (c >= 'a' && c <= 'z') return Code(scan, static_cast<unsigned>(c & 0x1F));
      if (c >= 'A' && c <= 'Z') return Code(scan, static_cast<unsigned>(c & 0x1F));
      switch (c) {
        case '[': return Code(0x1A, 0x1B);
        case ']': return Code(0x1B, 0x1D);
        case '\\': return Code(0x2B, 0x1C);
        case '2': case '@': return Code(0x03, 0x00);
        case '6': case '^': return Code(0x07, 0x1E);
        case '-': case '_': return Code(0x0C, 0x1F);
        default: return 0;  // no such key on the PC
      }
    }
    if (shift && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return Code(scan, static_cast<unsigned char>(c));
  }
  if (cp == 0x7F) return Code(0x0E, 0x08);
  // Latin-1 lower case letters become upper case with Shift (kitty reports the base key).
  if (shift && cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 0x20;
  int b = UnicodeToCp437(cp);
  if (b < 0) return 0;  // not in code page 437
  std::uint8_t scan = GermanScan(static_cast<std::uint8_t>(b));
  // The pictures of the control characters would act as control keys; only § has a key.
  if ((b < 0x20 || b == 0x7F) && scan == 0) return 0;
  if (alt) return scan ? Code(scan, 0) : 0;
  if (ctrl) return 0;
  return Code(scan, static_cast<unsigned>(b));
}

KeyStep DecodeKey(std::string_view in, bool atEnd) {
  if (in.empty()) return NeedMore();
  auto b = static_cast<unsigned char>(in[0]);
  if (b == 0x1B) return DecodeEscape(in, atEnd);
  if (b < 0x20 || b == 0x7F) return Key(1, ControlKey(b));
  if (b < 0x80) return KeyOrDrop(1, KeyForCodePoint(b, 0));
  Utf8 u = DecodeUtf8At(in, 0);
  if (u.status == Utf8::kIncomplete) return atEnd ? Drop(in.size()) : NeedMore();
  if (u.status == Utf8::kInvalid) return Drop(u.length);
  return KeyOrDrop(u.length, KeyForCodePoint(u.cp, 0));
}

std::vector<KeyCode> DecodeKeys(std::string_view input) {
  KeyDecoder decoder;
  decoder.Feed(input);
  std::vector<KeyCode> keys;
  KeyCode key;
  while (decoder.Next(key, true)) keys.push_back(key);
  return keys;
}

bool KeyDecoder::Next(KeyCode& key, bool atEnd) {
  while (!buffer_.empty()) {
    KeyStep step = DecodeKey(buffer_, atEnd);
    if (step.kind == KeyStep::kNeedMore) return false;
    if (step.length == 0) step.length = 1;  // never stall
    buffer_.erase(0, step.length);
    if (step.kind == KeyStep::kKey) {
      key = step.key;
      return true;
    }
  }
  return false;
}

}  // namespace kurvan::platform
