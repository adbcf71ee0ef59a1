// Numbers in the listing's pictures ("#######,##", "###,##"), the quick way: written in
// place, digit pairs from a table, no strings built. A listing writes four of them a
// line; inline so that the pictures' fixed sizes fold into the code.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "tui/digits.h"

namespace kurvan::listings {

// The picture's characters for value at p (integerDigits + 1 + decimals of them, or
// integerDigits without decimals); false when the general formatter must decide (a
// half cent, where its rounding of 15 significant digits counts, or a huge value).
// Units is what the digits are taken from: 32 bits take fewer steps a digit pair, for
// the values whose units stay below 2^31.
template <class Units = unsigned long long>
inline bool WritePicture(char* p, double value, int integerDigits, int decimals) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e9) || decimals > 9) return false;
  double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const double scaled = magnitude * scale;
  if (sizeof(Units) < 8 && !(scaled < 2147483647.0)) return false;
  // Below 1e18: the floor, by the signed conversion the processor does in one step.
  auto units = static_cast<Units>(static_cast<long long>(scaled));
  const double fraction = scaled - static_cast<double>(static_cast<long long>(units));
  if (std::fabs(fraction - 0.5) < 1e-4) return false;
  if (fraction > 0.5) ++units;
  // Blanks where no digit goes, put first: a fixed size, so that no call fills them.
  std::memset(p, ' ', static_cast<std::size_t>(integerDigits));
  // Two digits at a time from the right.
  char* q = p + integerDigits + (decimals > 0 ? 1 + decimals : 0);  // one past the field
  int placed = 0;
  for (; placed + 2 <= decimals; placed += 2, units /= 100) {
    q -= 2;
    tui::WriteDigitPair(q, static_cast<unsigned>(units % 100));
  }
  for (; placed < decimals; ++placed, units /= 10) *--q = static_cast<char>('0' + units % 10);
  if (decimals > 0) *--q = ',';
  int count = 0;  // digits of the integer part, at least one
  while (units >= 10 && count + 2 <= integerDigits) {
    q -= 2;
    tui::WriteDigitPair(q, static_cast<unsigned>(units % 100));
    units /= 100;
    count += 2;
  }
  if ((units > 0 || count == 0) && count < integerDigits) {
    *--q = static_cast<char>('0' + units % 10);
    units /= 10;
    ++count;
  }
  const int lead = value < 0 ? 1 : 0;
  if (units > 0 || count + lead > integerDigits) {
    // Does not fit: every digit position a star.
    for (int i = 0; i < integerDigits; ++i) p[i] = '*';
    for (int i = 0; i < decimals; ++i) p[integerDigits + 1 + i] = '*';
    if (decimals > 0) p[integerDigits] = ',';
    return true;
  }
  if (lead) *--q = '-';
  return true;
}


// A number in the picture of integerDigits digit positions and two decimals at p, as
// WritePicture writes it: in 32 bits below 1e7, where the cents stay below 2^31.
inline bool WriteMoney(char* p, double value, int integerDigits) {
  return std::fabs(value) < 1e7 ? WritePicture<std::uint32_t>(p, value, integerDigits, 2)
                                : WritePicture(p, value, integerDigits, 2);
}

// A number in a picture of '#' digit positions, a ',' before `decimals` decimals, as
// tui::FormatPicture writes it (blanks on the left, '*' in every digit position when
// it does not fit), appended to out; the common cases without building strings.
void AppendPicture(std::string& out, double value, int integerDigits, int decimals);

// The text of the last value written in a column "#######,##": a stock's lowest and
// highest price change rarely from one day to the next. Until a value is written the
// value is NaN, which equals no value.
struct PictureMemo {
  double value = std::numeric_limits<double>::quiet_NaN();
  char text[10] = {};
};

// What WriteMoneyPicture writes where the quick way cannot decide (out of line: it is
// rare, and the lines' code stays small).
void WriteMoneyTheLongWay(char* p, double value, int integerDigits);

// A number in the picture of integerDigits digit positions and two decimals at p; the
// rare case the quick way cannot decide goes the long way. With a memo, the text last
// written for the same value is copied. Returns the end of the field.
inline char* WriteMoneyPicture(char* p, double value, int integerDigits, PictureMemo* memo = nullptr) {
  const auto width = static_cast<std::size_t>(integerDigits + 3);
  if (memo && memo->value == value) {
    std::memcpy(p, memo->text, width);
    return p + width;
  }
  if (!WriteMoney(p, value, integerDigits)) WriteMoneyTheLongWay(p, value, integerDigits);
  if (memo && width == sizeof memo->text) {
    memo->value = value;
    std::memcpy(memo->text, p, width);
  }
  return p + width;
}

}  // namespace kurvan::listings
