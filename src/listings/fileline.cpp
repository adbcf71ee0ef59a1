/*
 * Turns a stock's name and kind, or a day's date, into UTF-8 fields once, so that
 * WriteListingLineUtf8 only copies them and moves on by the bytes that count.
 */
#include "listings/fileline.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "store/stock_record.h"

namespace kurvan::listings {

void StockLineText::Set(std::string_view stockName, unsigned stockKind) {
  std::string field(stockName.substr(0, store::kNameMax));
  field.resize(store::kNameMax + 1, ' ');
  nameBytes = static_cast<std::uint8_t>(platform::Cp437TextToUtf8(field, name) - name);
  std::string columns = "  ";
  columns += KindAbbreviation(stockKind);
  columns += ' ';
  kindBytes = static_cast<std::uint8_t>(platform::Cp437TextToUtf8(columns, kind) - kind);
}

DayText::DayText(DayMonth d) {
  auto twoDigits = [](char* p, int n) {
    p[0] = n >= 10 ? static_cast<char>('0' + n / 10 % 10) : ' ';
    p[1] = static_cast<char>('0' + n % 10);
  };
  twoDigits(text, d.day);
  text[2] = '.';
  twoDigits(text + 3, d.month);
  // The line moves on by seven of these eight bytes; the next field overwrites the last blank.
  text[5] = text[6] = text[7] = ' ';
}

}  // namespace kurvan::listings
