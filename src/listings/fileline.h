// The listing line written straight as the UTF-8 of a listing file. A listing of all
// stocks to a file writes millions of lines: what a stock's lines repeat every day (its
// name, its kind) and what a day's lines share (the date) are converted once, and each
// line is put together in place in the file's output block, no string built, nothing
// converted twice. The bytes are those of AppendListingLine converted to UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "listings/listing.h"

namespace kurvan::listings {

// The most bytes a line takes here, room for the fixed-size copies included.
inline constexpr std::size_t kMaxLineUtf8 = 128;

// A stock's texts for its lines: the name padded to 20 columns with the blank after it,
// and the kind's columns with the blanks around them, in UTF-8; the memos of its lowest
// and highest price.
struct StockLineText {
  char name[64] = {};  // 21 columns of up to three bytes
  char kind[16] = {};  // 5 columns of up to three bytes
  std::uint8_t nameBytes = 0;
  std::uint8_t kindBytes = 0;
  PictureMemo lowest, highest;
  // Name and kind (code page 437) of the stock; the memos stay.
  void Set(std::string_view name, unsigned kind);
};

// Day and month blank-padded with the two blanks after them.
struct DayText {
  char text[8] = {};
  DayText() = default;
  explicit DayText(DayMonth d);
};

// The line of a stock on a day at p, which has room for kMaxLineUtf8 bytes; returns
// its end. Inline: a listing's inner loop writes it millions of times.
inline char* WriteListingLineUtf8(char* p, const DayText& day, StockLineText& stock, const LineValues& v) {
  // Whole fields copied, the pointer moved on by what counts.
  std::memcpy(p, day.text, sizeof day.text);
  p += 7;
  std::memcpy(p, stock.name, sizeof stock.name);
  p += stock.nameBytes;
  p = WriteMoneyPicture(p, v.price, 7);
  p[0] = p[1] = ' ';
  p = WriteMoneyPicture(p + 2, v.change, 3);
  std::memcpy(p, stock.kind, 8);
  p += stock.kindBytes;
  p = WriteMoneyPicture(p, v.lowest, 7, &stock.lowest);
  *p++ = ' ';
  p = WriteMoneyPicture(p, v.highest, 7, &stock.highest);
  std::memcpy(p, "  \n", 3);
  return p + 3;
}

}  // namespace kurvan::listings
