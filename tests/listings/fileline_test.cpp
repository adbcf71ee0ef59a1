// The line a file takes straight in UTF-8 against the general line converted: random
// names (umlauts, every character of the code page), every kind, every date, prices
// that fit, overflow and fall on half cents, and lowest and highest prices repeating
// so that their remembered texts are used.
#include "listings/fileline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "platform/cp437.h"

namespace kurvan::listings {
namespace {

std::string GeneralLineUtf8(std::string_view name, unsigned kind, DayMonth d, const LineValues& v,
                            PictureMemo& lowest, PictureMemo& highest) {
  std::string cp437, out;
  AppendListingLine(cp437, name, kind, d, v, &lowest, &highest);
  platform::AppendCp437TextAsUtf8(out, cp437);
  return out;
}

TEST(FileLine, WritesTheGeneralLineInUtf8) {
  std::mt19937_64 random(15);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto number = [&]() -> double {
    switch (pick(6)) {
      case 0: return 0;
      case 1: return pick(100000000) / 100.0;                   // cents that fit
      case 2: return pick(100000000) / 100.0 + 0.005;          // half a cent
      case 3: return -pick(100000) / 100.0;                    // below 0
      case 4: return std::ldexp(1.0 + pick(1000) / 1000.0, pick(80) - 20);  // any size
      default: return 9999999.99 + pick(3) * 0.005;            // the top of the picture
    }
  };
  for (int stock = 0; stock < 300; ++stock) {
    std::string name;
    const int length = pick(25);  // longer than 20: cut
    for (int i = 0; i < length; ++i)
      name.push_back(pick(3) == 0 ? static_cast<char>(0x80 + pick(128)) : static_cast<char>(' ' + pick(95)));
    const auto kind = static_cast<unsigned>(pick(11));
    StockLineText text;
    text.Set(name, kind);
    PictureMemo lowest, highest;
    LineValues v;
    for (int line = 0; line < 40; ++line) {
      const DayMonth d{static_cast<std::int16_t>(1 + pick(31)), static_cast<std::int16_t>(1 + pick(12))};
      v.price = number();
      v.change = number();
      if (pick(4) == 0) v.lowest = number();  // mostly the same as the day before
      if (pick(4) == 0) v.highest = number();
      const std::string expected = GeneralLineUtf8(name, kind, d, v, lowest, highest);
      char room[kMaxLineUtf8];
      const char* end = WriteListingLineUtf8(room, DayText(d), text, v);
      const char* begin = room;
      ASSERT_EQ(std::string(begin, end), expected) << "stock " << stock << " line " << line;
    }
  }
}

}  // namespace
}  // namespace kurvan::listings
