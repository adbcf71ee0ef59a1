// The key decoder: terminal bytes -> BIOS key codes, one table of cases.
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kurvan::testing {
namespace {

using platform::DecodeKey;
using platform::DecodeKeys;
using platform::KeyCode;
using platform::KeyDecoder;
using platform::KeyStep;

// The decoder is checked against one table of byte strings and the key codes they must give, first
// with each string whole and then byte by byte. Random input then compares the two ways of feeding
// with each other, and the last tests look at single steps and at unfinished input. A code holds
// the scan code in its high byte and the character in its low byte: 0x1E61 is scan code 1E with
// the letter a. The flag given to Next and DecodeKey says whether the input has ended, which
// decides if an unfinished sequence waits or is settled.
struct Case {
  const char* name;
  std::string bytes;
  // An empty list means the bytes must be swallowed without producing a key.
  std::vector<KeyCode> expected;
};

// Codes are compared as text so that a failure prints both lists in the hexadecimal form used by
// the table.
std::string Hex(const std::vector<KeyCode>& keys) {
  std::string s;
  // Four digits, a space and the closing zero take 6 of the 8 bytes.
  char buf[8];
  for (KeyCode k : keys) {
    std::snprintf(buf, sizeof buf, "%04X ", k);
    s += buf;
  }
  return s.empty() ? "(none)" : s;
}

const std::vector<Case>& Cases() {
  // Some literals are split, as in "\x1b" "1", because a hexadecimal escape takes in every hex
  // digit that follows it. Joined, the 1 would become part of the escape instead of a byte of its
  // own. Keep the split when adding a case whose next character is 0 to 9 or a to f.
  static const std::vector<Case> cases = {
      // Esc
      {"lone ESC", "\x1b", {0x011B}},
      {"kitty Esc", "\x1b[27u", {0x011B}},
      {"ESC ESC is two Esc", "\x1b\x1b", {0x011B, 0x011B}},
      {"Esc then arrow", "\x1b\x1b[A", {0x011B, 0x4800}},
      // Return and Ctrl+Return
      {"Return", "\r", {0x1C0D}},
      {"Ctrl+J is Ctrl+Return", "\n", {0x1C0A}},
      {"modifyOtherKeys Ctrl+Return", "\x1b[27;5;13~", {0x1C0A}},
      {"kitty Ctrl+Return", "\x1b[13;5u", {0x1C0A}},
      {"kitty Shift+Return", "\x1b[13;2u", {0x1C0D}},
      {"keypad Enter SS3", "\x1bOM", {0x1C0D}},
      {"Alt+Return", "\x1b\r", {0x1C00}},
      // Tab
      {"Tab", "\t", {0x0F09}},
      {"Shift+Tab CSI Z", "\x1b[Z", {0x0F00}},
      {"Shift+Tab kitty", "\x1b[9;2u", {0x0F00}},
      {"Shift+Tab ESC TAB", "\x1b\t", {0x0F00}},
      {"Shift+Tab modifyOtherKeys", "\x1b[27;2;9~", {0x0F00}},
      {"Ctrl+Tab kitty", "\x1b[9;5u", {0x9400}},
      // Backspace
      {"Backspace DEL", "\x7f", {0x0E08}},
      {"Backspace BS", "\x08", {0x0E08}},
      {"Ctrl+Backspace kitty", "\x1b[127;5u", {0x0E7F}},
      {"Ctrl+Backspace modifyOtherKeys", "\x1b[27;5;127~", {0x0E7F}},
      {"Alt+Backspace", "\x1b\x7f", {0x0E00}},
      // F1, F2 and the rest
      {"F1 SS3", "\x1bOP", {0x3B00}},
      {"F1 CSI P", "\x1b[P", {0x3B00}},
      {"F1 CSI 11~", "\x1b[11~", {0x3B00}},
      {"F1 Linux console", "\x1b[[A", {0x3B00}},
      {"F2 SS3", "\x1bOQ", {0x3C00}},
      {"F2 CSI Q", "\x1b[Q", {0x3C00}},
      {"F2 CSI 12~", "\x1b[12~", {0x3C00}},
      {"F2 Linux console", "\x1b[[B", {0x3C00}},
      {"F3 SS3", "\x1bOR", {0x3D00}},
      {"F3 kitty", "\x1b[13~", {0x3D00}},
      {"F4", "\x1bOS", {0x3E00}},
      {"F5", "\x1b[15~", {0x3F00}},
      {"F5 Linux console", "\x1b[[E", {0x3F00}},
      {"F6", "\x1b[17~", {0x4000}},
      {"F10", "\x1b[21~", {0x4400}},
      {"F11", "\x1b[23~", {0x8500}},
      {"F12", "\x1b[24~", {0x8600}},
      {"Shift+F1", "\x1b[1;2P", {0x5400}},
      {"Ctrl+F2", "\x1b[1;5Q", {0x5F00}},
      {"Alt+F5", "\x1b[15;3~", {0x6C00}},
      {"Ctrl+F3", "\x1b[1;5R", {0x6000}},
      // Alt+H
      {"Alt+H ESC h", "\x1bh", {0x2300}},
      {"Alt+Shift+H ESC H", "\x1bH", {0x2300}},
      {"Alt+H modifyOtherKeys", "\x1b[27;3;104~", {0x2300}},
      {"Alt+H kitty", "\x1b[104;3u", {0x2300}},
      {"Alt+H kitty with lock bits", "\x1b[104;67u", {0x2300}},
      {"Alt+H kitty event type", "\x1b[104;3:1u", {0x2300}},
      {"è is a letter, not Alt+H", "\xc3\xa8", {0x008A}},
      {"Alt+X", "\x1bx", {0x2D00}},
      {"Alt+1", "\x1b" "1", {0x7800}},
      {"Alt+0", "\x1b" "0", {0x8100}},
      {"Alt+ö", "\x1b\xc3\xb6", {0x2700}},
      // Home, End, PgUp, PgDn, Ins, Del
      {"Home CSI H", "\x1b[H", {0x4700}},
      {"End CSI F", "\x1b[F", {0x4F00}},
      {"Home SS3", "\x1bOH", {0x4700}},
      {"End SS3", "\x1bOF", {0x4F00}},
      {"Home CSI 1~", "\x1b[1~", {0x4700}},
      {"End CSI 4~", "\x1b[4~", {0x4F00}},
      {"Home CSI 7~", "\x1b[7~", {0x4700}},
      {"End CSI 8~", "\x1b[8~", {0x4F00}},
      {"PgUp", "\x1b[5~", {0x4900}},
      {"PgDn", "\x1b[6~", {0x5100}},
      {"Ins", "\x1b[2~", {0x5200}},
      {"Del", "\x1b[3~", {0x5300}},
      {"Ctrl+PgUp", "\x1b[5;5~", {0x8400}},
      {"Ctrl+PgDn", "\x1b[6;5~", {0x7600}},
      {"keypad 5", "\x1b[E", {0x4C00}},
      // Arrows
      {"Up", "\x1b[A", {0x4800}},
      {"Down", "\x1b[B", {0x5000}},
      {"Right", "\x1b[C", {0x4D00}},
      {"Left", "\x1b[D", {0x4B00}},
      {"Up SS3", "\x1bOA", {0x4800}},
      {"Down SS3", "\x1bOB", {0x5000}},
      {"Right SS3", "\x1bOC", {0x4D00}},
      {"Left SS3", "\x1bOD", {0x4B00}},
      {"Shift+Up is Up", "\x1b[1;2A", {0x4800}},
      // Ctrl+arrows, Ctrl+Home/End
      {"Ctrl+Left", "\x1b[1;5D", {0x7300}},
      {"Ctrl+Right", "\x1b[1;5C", {0x7400}},
      {"Ctrl+Home", "\x1b[1;5H", {0x7700}},
      {"Ctrl+End", "\x1b[1;5F", {0x7500}},
      {"Ctrl+Home tilde", "\x1b[1;5~", {0x7700}},
      {"Ctrl+End tilde", "\x1b[4;5~", {0x7500}},
      {"Ctrl+Home 7~", "\x1b[7;5~", {0x7700}},
      {"Ctrl+Left old SS3", "\x1bO5D", {0x7300}},
      {"Ctrl+Up", "\x1b[1;5A", {0x8D00}},
      {"Alt+Up", "\x1b[1;3A", {0x9800}},
      // Control characters
      {"Ctrl+A", "\x01", {0x1E01}},
      {"Ctrl+D", "\x04", {0x2004}},
      {"Ctrl+F", "\x06", {0x2106}},
      {"Ctrl+G", "\x07", {0x2207}},
      {"Ctrl+P", "\x10", {0x1910}},
      {"Ctrl+Q", "\x11", {0x1011}},
      {"Ctrl+R", "\x12", {0x1312}},
      {"Ctrl+S", "\x13", {0x1F13}},
      {"Ctrl+T", "\x14", {0x1414}},
      {"Ctrl+X", "\x18", {0x2D18}},
      {"Ctrl+Y", "\x19", {0x1519}},
      {"Ctrl+C", "\x03", {0x2E03}},
      {"Ctrl+Z", "\x1a", {0x2C1A}},
      {"kitty Ctrl+A", "\x1b[97;5u", {0x1E01}},
      {"kitty Ctrl+Shift+A", "\x1b[97;6u", {0x1E01}},
      {"kitty Ctrl+I is not Tab", "\x1b[105;5u", {0x1709}},
      {"modifyOtherKeys Ctrl+Y", "\x1b[27;5;121~", {0x1519}},
      // Letters with their US scan codes
      {"letters", "aAdDgGjJmMwW", {0x1E61, 0x1E41, 0x2064, 0x2044, 0x2267, 0x2247, 0x246A, 0x244A, 0x326D, 0x324D,
                                   0x1177, 0x1157}},
      {"K with Shift", "K", {0x254B}},
      {"digits and signs", "1 ,.", {0x0231, 0x3920, 0x332C, 0x342E}},
      {"kitty Shift+a", "\x1b[97;2u", {0x1E41}},
      // German umlauts, ß, other code page 437 characters
      {"ö Ö", "\xc3\xb6\xc3\x96", {0x2794, 0x2799}},
      {"ä Ä", "\xc3\xa4\xc3\x84", {0x2884, 0x288E}},
      {"ü Ü", "\xc3\xbc\xc3\x9c", {0x1A81, 0x1A9A}},
      {"ß", "\xc3\x9f", {0x0CE1}},
      {"kitty Shift+ö", "\x1b[246;2u", {0x2799}},
      {"§ and °", "\xc2\xa7\xc2\xb0", {0x0415, 0x29F8}},
      {"é", "\xc3\xa9", {0x0082}},
      {"box drawing ═", "\xe2\x95\x90", {0x00CD}},
      {"unmappable € dropped", "a\xe2\x82\xac" "b", {0x1E61, 0x3062}},
      {"control picture ☺ dropped", "\xe2\x98\xba", {}},
      {"invalid UTF-8 dropped", "\xff" "a\xc3", {0x1E61}},
      {"broken UTF-8 sequence", "\xc3" "a", {0x1E61}},
      // Unknown and malformed sequences vanish entirely
      {"unknown CSI", "\x1b[99~x", {0x2D78}},
      {"cursor position report", "\x1b[24;80R", {}},
      {"device attributes reply", "\x1b[?62;4;22c", {}},
      {"kitty flags reply", "\x1b[?1u", {}},
      {"SGR mouse", "\x1b[<0;10;5M", {}},
      {"X10 mouse", "\x1b[M !!a", {0x1E61}},
      {"focus in", "\x1b[I", {}},
      {"CSI with intermediate", "\x1b[2 q", {}},
      {"CSI broken by control", "\x1b[1;\r", {0x1C0D}},
      {"CSI cut off at end", "\x1b[1;5", {}},
      {"OSC reply BEL", "\x1b]11;rgb:0000/0000/0000\x07" "a", {0x1E61}},
      {"OSC reply ST", "\x1b]11;rgb:0000/0000/0000\x1b\\a", {0x1E61}},
      {"APC kitty graphics reply", "\x1b_Gi=1;OK\x1b\\", {}},
      {"DCS reply", "\x1bP1$r0m\x1b\\", {}},
      {"bracketed paste markers", "\x1b[200~x\x1b[201~", {0x2D78}},
      {"kitty F13 dropped", "\x1b[57376u", {}},
      {"kitty lone modifier dropped", "\x1b[57441;2u", {}},
      {"kitty keypad 7", "\x1b[57406u", {0x0837}},
      {"SS3 unknown", "\x1bOz", {}},
      {"Linux console bad", "\x1b[[Zq", {0x1071}},
      {"overlong CSI", "\x1b[" + std::string(100, '1') + "~a", {0x1E61}},
      // A run of keys as a terminal may send them together
      {"mixed run", "a\x1b[Ab\x1bOP\r", {0x1E61, 0x4800, 0x3062, 0x3B00, 0x1C0D}},
  };
  return cases;
}

TEST(KeyDecoder, Table) {
  for (const Case& c : Cases()) {
    // The whole string counts as complete input, so a lone ESC comes out as a key and a sequence
    // cut off at the end is dropped.
    std::vector<KeyCode> got = DecodeKeys(c.bytes);
    EXPECT_EQ(Hex(got), Hex(c.expected)) << "case: " << c.name;
  }
}

// The same keys come out when the bytes arrive one at a time (a slow line).
TEST(KeyDecoder, ByteByByte) {
  for (const Case& c : Cases()) {
    // A new decoder for each case keeps leftover bytes from running into the next one.
    KeyDecoder d;
    std::vector<KeyCode> got;
    KeyCode k;
    for (char b : c.bytes) {
      // After each byte every finished key is taken out with false, meaning that more may follow.
      // ESC [ A therefore gives nothing for two bytes and Up on the third. Only the loop after the
      // last byte passes true, which settles a lone ESC.
      d.Feed(std::string_view(&b, 1));
      while (d.Next(k, false)) got.push_back(k);
    }
    while (d.Next(k, true)) got.push_back(k);
    // A lone ESC split from what follows is ambiguous only when the caller times out;
    // byte by byte without timing out every sequence must come out whole.
    EXPECT_EQ(Hex(got), Hex(c.expected)) << "case: " << c.name;
  }
}

// Random input built from the pieces of escape sequences: decoding never stalls, and
// the keys do not depend on how the bytes were split into reads.
TEST(KeyDecoder, RandomInputIsSplitIndependent) {
  // The pieces are introducers, parameters, final bytes and terminators, along with the separate
  // bytes of ö (C3 B6) and ═ (E2 95 90). Joined at random they give valid, broken and cut off
  // sequences.
  static const std::string pieces[] = {"\x1b", "[", "O", "1", "5", "27", ";", ":", "~", "u", "A", "h", "P", "?",
                                       "<", "M", "\x07", "\\", "]", "_", "\xc3", "\xb6", "\xe2", "\x95", "\x90",
                                       "\r", "\n", "\x7f", "a", " "};
  // The fixed seed makes every run use the same inputs, so a failing round can be repeated.
  std::mt19937 rng(4711);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    // Between 0 and 23 pieces, so empty input occurs too.
    const int n = static_cast<int>(rng() % 24);
    for (int i = 0; i < n; ++i) input += pieces[rng() % std::size(pieces)];
    // Decoding in one go is the reference; the split run below must give the same keys.
    std::vector<KeyCode> whole = DecodeKeys(input);
    KeyDecoder d;
    std::vector<KeyCode> split;
    KeyCode k;
    for (std::size_t i = 0; i < input.size();) {
      // Each read brings 1 to 4 bytes. At the end substr returns just what is left, and i may step
      // past the size, which ends the loop.
      std::size_t len = 1 + rng() % 4;
      d.Feed(std::string_view(input).substr(i, len));
      i += len;
      while (d.Next(k, false)) split.push_back(k);
    }
    while (d.Next(k, true)) split.push_back(k);
    // Once the input is declared finished, each byte must have become part of a key or been
    // dropped.
    EXPECT_FALSE(d.HasPending());
    ASSERT_EQ(Hex(split), Hex(whole)) << "round " << round;
  }
}

TEST(KeyDecoder, EscapeWaitsForMore) {
  // Each of these is a valid beginning: a bare ESC, CSI without and with parameters, SS3, the
  // first byte of a two-byte character, and an OSC string without its terminator. None may be
  // decided while more bytes can come.
  EXPECT_EQ(DecodeKey("\x1b", false).kind, KeyStep::kNeedMore);
  EXPECT_EQ(DecodeKey("\x1b[", false).kind, KeyStep::kNeedMore);
  EXPECT_EQ(DecodeKey("\x1b[1;5", false).kind, KeyStep::kNeedMore);
  EXPECT_EQ(DecodeKey("\x1bO", false).kind, KeyStep::kNeedMore);
  EXPECT_EQ(DecodeKey("\xc3", false).kind, KeyStep::kNeedMore);
  EXPECT_EQ(DecodeKey("\x1b]11;rgb", false).kind, KeyStep::kNeedMore);
  // At the end (the escape delay passed) nothing waits any more.
  KeyStep s = DecodeKey("\x1b", true);
  EXPECT_EQ(s.kind, KeyStep::kKey);
  // Scan code 01 with character 1B, the Esc key itself.
  EXPECT_EQ(s.key, 0x011B);
  // With parameters already read this can only be a broken sequence, so it is dropped. The bare
  // ESC [ below still has a meaning as a key.
  EXPECT_EQ(DecodeKey("\x1b[1;5", true).kind, KeyStep::kDrop);
  EXPECT_EQ(DecodeKey("\x1b[", true).key, 0x1A00);  // Alt+[
}

TEST(KeyDecoder, KeyDecoderKeepsUnfinishedSequences) {
  KeyDecoder d;
  KeyCode k = 0;
  // A finished key followed by the start of a sequence in one read: x must come out at once and
  // not wait for the rest.
  d.Feed("x\x1b[1;");
  ASSERT_TRUE(d.Next(k, false));
  EXPECT_EQ(k, 0x2D78);
  // Returning false must not discard the bytes held so far, or the 5D fed next would be read as
  // two typed characters.
  EXPECT_FALSE(d.Next(k, false));
  EXPECT_TRUE(d.HasPending());
  d.Feed("5D");
  ASSERT_TRUE(d.Next(k, false));
  // The held ESC [ 1 ; and the new 5D join to ESC [ 1 ; 5 D, which is Ctrl+Left.
  EXPECT_EQ(k, 0x7300);
  EXPECT_FALSE(d.HasPending());
}

}  // namespace
}  // namespace kurvan::testing
