// String and path utilities.
#include "tui/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/memory.h"
#include "support/harness.h"

namespace kurvan::tui {
namespace {

using namespace platform::literals;

struct PictureCase {
  const char* picture;
  double value;
  const char* expected;
};

TEST(FormatPicture, PricesYearsAndDays) {
  const PictureCase cases[] = {
      {"#######,##", 1234.56, "   1234,56"},
      {"#######,##", -1234.56, "  -1234,56"},
      {"#######,##", 12345678, "*******,**"},
      {"@@", 5, "05"},
      {"####", 1999, "1999"},
      {"@@", -5, "05"},  // zero fill: no floating minus, digits without sign
      // Pictures the program uses.
      {"###,##", 12.5, " 12,50"},
      {"###,##", -3.25, " -3,25"},
      {"###,##", 100, "100,00"},
      {"###,##", -100, "***,**"},  // no room for the floating minus
      {"@@@@", 1999, "1999"},
      {"@@@@", 7, "0007"},
      {"#####", 0, "    0"},
      {"#####", 10001, "10001"},
      {"#######,##", 0, "      0,00"},
      {"#######,##", 0.005, "      0,01"},  // rounded by the standard formatting
      {"#######,##", 1.005, "      1,01"},
      {"#######,##", 9999999.994, "9999999,99"},
      {"#######,##", 9999999.995, "*******,**"},  // rounds up to 8 integer digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPicture(c.picture, c.value), c.expected)
        << "picture \"" << c.picture << "\" value " << c.value;
  }
}

TEST(FormatPicture, FillsSignsAndText) {
  const PictureCase cases[] = {
      {"", 12, ""},
      {"abc", 12, "abc"},                      // no picture character
      {"Kurs: ###,## DM", 7.5, "Kurs:   7,50 DM"},  // text around the field stays
      {"a##b##", 12, "a12b##"},                // the field ends at the first other character
      {"***,**", 1.5, "**1,50"},               // asterisk fill
      {"$###,##", 1.5, "  $1,50"},             // floating dollar sign
      {"$$$,##", -1.5, "-$1,50"},              // dollar and floating minus
      {"@@$,##", 1.5, "001,50"},               // zero fill cancels the dollar sign
      {"###-", -12, " 12-"},                   // a minus in the picture cancels the floating one
      {"###-", 12, " 12 "},
      {"+###", 12, "+ 12"},
      {"+###", -12, "- 12"},
      {"###+", 1234, "***+"},                  // overflow keeps the sign positions
      {"##,###.##", 12345.5, "12,345.50"},     // separators between digits stay
      {"##,###.##", 12.5, "    12.50"},        // separators left of the number become fill
      {"##,###.##", -12.5, "   -12.50"},
      {"**,***.**", 12.5, "****12.50"},
      {"###", 2.5, "  3"},                     // rounding half away from zero
      {"###", 2.4, "  2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPicture(c.picture, c.value), c.expected)
        << "picture \"" << c.picture << "\" value " << c.value;
  }
}

TEST(StringUtilities, PadRight) {
  struct Case {
    const char* text;
    char fill;
    int width;
    const char* expected;
  } const cases[] = {
      {"abc", ' ', 6, "abc   "},
      {"abcdefghijkl", ' ', 10, "abcdefghijkl"},  // 12 characters to width 10: all 12 stay
      {"", '.', 3, "..."},
      {"abc", '-', 3, "abc"},
      {"abc", ' ', 0, "abc"},
      {"abc", ' ', -4, "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadRightWith(c.text, c.fill, c.width), c.expected) << c.text << " / " << c.width;
    if (c.fill == ' ') {
      EXPECT_EQ(PadRight(c.text, c.width), c.expected) << c.text;
    }
  }
  EXPECT_EQ(PadRight("x", 300).size(), 255u);  // strings hold at most 255 characters
}

TEST(StringUtilities, CenterText) {
  struct Case {
    const char* text;
    char fill;
    int width;
    const char* expected;
  } const cases[] = {
      {"abc", ' ', 8, "  abc   "},  // two blanks, abc, three blanks
      {"abc", ' ', 7, "  abc  "},
      {"abc", ' ', 4, "abc "},
      {"abc", ' ', 3, "abc"},
      {"abcdef", ' ', 3, "abcdef"},
      {"", '*', 4, "****"},
      {"ab", '=', 6, "==ab=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CenterTextWith(c.text, c.fill, c.width), c.expected) << c.text << " / " << c.width;
    if (c.fill == ' ') {
      EXPECT_EQ(CenterText(c.text, c.width), c.expected) << c.text;
    }
  }
}

TEST(StringUtilities, UpperString) {
  // Only a-z change; umlauts (code page 437 0x84 ä, 0x94 ö, 0x81 ü) stay.
  EXPECT_EQ(UpperString("abc xyz 123 \x84\x94\x81 AZ"), "ABC XYZ 123 \x84\x94\x81 AZ");
  EXPECT_EQ(UpperString(""), "");
}

TEST(PathUtilities, ExtensionOf) {
  struct Case {
    const char* name;
    bool found;
    int dot;
    const char* extension;
  } const cases[] = {
      {"BOERSE.998", true, 7, "998"},
      {"kurvan.hlp", true, 7, "hlp"},
      {"name.longext", true, 5, "lon"},  // up to three characters
      {"name.", true, 5, ""},
      {"name", false, 0, ""},
      {"", false, 0, ""},
      {"dir.d/name", false, 4, ""},  // the last "." lies in a directory part
      {"dir.d/name.txt", true, 11, "txt"},
      {"/a/b.c/d", false, 5, ""},
      {"a.b.c", true, 4, "c"},
  };
  for (const auto& c : cases) {
    int dot = -1;
    EXPECT_EQ(FindExtensionDot(c.name, dot), c.found) << c.name;
    EXPECT_EQ(dot, c.dot) << c.name;
    EXPECT_EQ(ExtensionOf(c.name), c.extension) << c.name;
  }
}

TEST(PathUtilities, ReplaceExtension) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  } const cases[] = {
      {"BOERSE.998", "HSH", "BOERSE.HSH"},
      {"BOERSE", "SIC", "BOERSE.SIC"},
      {"BOERSE.", "SIC", "BOERSE.SIC"},
      {"dir.d/name", "LST", "dir.d/name.LST"},
      {"a.b.c", "X", "a.b.X"},
      {"name.txt", "", "name."},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.name, c.extension), c.expected) << c.name;
}

TEST(PathUtilities, DirectoryPartOf) {
  struct Case {
    const char* path;
    const char* expected;
  } const cases[] = {
      {"", ""},
      {"FILE.TXT", ""},
      {"/", "/"},                  // a separator at position 1 is kept alone
      {"/FILE.TXT", "/"},
      {"/home/user/FILE.TXT", "/home/user"},  // the separator ending a name is dropped
      {"/home/user/", "/home/user"},
      {"daten/BOERSE.998", "daten"},
      {"a:b/c", "a:b"},            // ':' is an ordinary character here
      {"a:", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryPartOf(c.path), c.expected) << c.path;
}

TEST(PathUtilities, EnsureTrailingBackslash) {
  struct Case {
    const char* path;
    const char* expected;
  } const cases[] = {
      {"", ""},  // an empty path stays empty
      {"/", "/"},
      {"/home/user", "/home/user/"},
      {"/home/user/", "/home/user/"},
      {"daten", "daten/"},
      {"a:", "a:/"},  // no drives: ':' gets a separator like any other character
  };
  for (const auto& c : cases) EXPECT_EQ(EnsureTrailingBackslash(c.path), c.expected) << c.path;
}

TEST(ByteSearch, FindBytes) {
  struct Case {
    const char* buffer;
    const char* pattern;
    int expected;
  } const cases[] = {
      {"abcdef", "abc", 0},
      {"abcdef", "cd", 2},
      {"abcdef", "ef", 4},  // ends exactly at the buffer's last byte
      {"abcdef", "f", 5},
      {"abcdef", "fg", -1},
      {"abcdef", "", -1},  // empty pattern
      {"ab", "abc", -1},   // buffer shorter than the pattern
      {"", "a", -1},
      {"aaab", "aab", 1},
      {"abcabc", "abc", 0},  // the first occurrence
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindBytes(c.buffer, static_cast<int>(std::strlen(c.buffer)), c.pattern,
                        static_cast<int>(std::strlen(c.pattern))),
              c.expected)
        << c.buffer << " / " << c.pattern;
  }
  const unsigned char binary[] = {0, 1, 0, 0, 2, 0};
  const unsigned char zeros[] = {0, 2};
  EXPECT_EQ(FindBytes(binary, 6, zeros, 2), 3);  // zero bytes are ordinary bytes
}

TEST(HeapStrings, CopyReadAndDispose) {
  testing::Harness h;
  platform::InitHeap(1000);
  const std::size_t before = platform::MemAvail();
  const std::string boerse = "Börse"_cp;
  HeapStringPtr s = NewHeapString(boerse);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(before - platform::MemAvail(), 6u);  // exactly length + 1 bytes
  EXPECT_EQ(s[0], 5);
  EXPECT_EQ(HeapString(s), boerse);
  DisposeHeapString(s);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(platform::MemAvail(), before);
  DisposeHeapString(s);  // none is accepted
  EXPECT_EQ(HeapString(nullptr), "");

  HeapStringPtr empty = NewHeapString("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(HeapString(empty), "");
  DisposeHeapString(empty);
}

TEST(HeapStrings, NoneWhenTheHeapIsShort) {
  testing::Harness h;
  platform::InitHeap(10);  // fail-hard mode: a shortage must still not be a run-time error
  EXPECT_EQ(NewHeapString("0123456789"), nullptr);  // needs 11 bytes
  HeapStringPtr s = NewHeapString("012345678");    // exactly 10 bytes
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(platform::MemAvail(), 0u);
  EXPECT_FALSE(platform::HeapSoftFail());  // the caller's failure mode is left as it was
  DisposeHeapString(s);
}

}  // namespace
}  // namespace kurvan::tui
