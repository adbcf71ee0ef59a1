/*
 * Builds the listing's text in code page 437, with the dates and numbers that go into it. For a
 * line, ValuesOf extends the year's extremes through the day and works out the change against
 * PreviousTradingDay, then AppendListingLine sets the fields side by side in a local buffer. Money
 * goes through WriteMoneyPicture, which turns to WriteMoneyTheLongWay, and so to AppendPicture,
 * for values the quick way declines. ListingDays gives the days to walk through.
 */
#include "listings/listing.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <cstring>

#include "listings/picture.h"
#include "platform/cp437.h"
#include "store/real48.h"
#include "tui/strings.h"

namespace kurvan::listings {

using namespace platform::literals;

ListingPeriodData ListingPeriod;

void InitListings() { ListingPeriod = {}; }

namespace {

// Right-aligned in width (a number wider than width is written whole).
void AppendNumber(std::string& out, long n, int width) {
  // Room for the longest long of 64 bits, 19 digits and a sign, so to_chars cannot run out of
  // space.
  char digits[24];
  const auto length = static_cast<int>(std::to_chars(digits, std::end(digits), n).ptr - digits);
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(digits, static_cast<std::size_t>(length));
}

bool After(DayMonth a, DayMonth b) { return a.month > b.month || (a.month == b.month && a.day > b.day); }

}  // namespace

ListingHeaderParts ListingHeaderAround(std::string_view exchangeFileName) {
  ListingHeaderParts parts;
  std::string& out = parts.beforeNumber;
  const std::size_t point = exchangeFileName.find('.');
  const std::string_view name = exchangeFileName.substr(0, point);
  const std::string_view extension =
      point == std::string_view::npos ? std::string_view() : exchangeFileName.substr(point + 1);
  out += "Börse: "_cp;
  out += name;
  out += "   Jahr: ";
  // Compared as text, not as a number: "024" gives the year 2024, "987" gives 1987.
  out += extension < "900" ? '2' : '1';
  out += extension;
  out.append(35, ' ');
  out += "Seite ";
  parts.afterNumber = "\n\nDatum  Aktienname";
  parts.afterNumber.append(17, ' ');
  parts.afterNumber += "Kurs   +/- %  Art   Minimum    Maximum\n\n";
  return parts;
}

void AppendPageNumber(std::string& out, int page) { AppendNumber(out, page, 3); }

std::string ListingHeader(std::string_view exchangeFileName, int page) {
  const ListingHeaderParts parts = ListingHeaderAround(exchangeFileName);
  std::string out;
  if (page > 1) out.push_back('\f');
  out += parts.beforeNumber;
  AppendPageNumber(out, page);
  out += parts.afterNumber;
  return out;
}

std::string_view KindAbbreviation(unsigned kind) {
  // Static because the view returned for kind 9 points into it and must stay valid after the call.
  static const std::string pound = "£ "_cp;
  switch (kind) {
    case 1: return "ST";
    case 2: return "VZ";
    case 3: return "G ";
    case 4: return "OS";
    case 5: return "O ";
    case 6: return "I ";
    case 7: return "DM";
    case 8: return "$ ";
    case 9: return pound;
    default: return {};
  }
}

DayMonth PreviousTradingDay(DayMonth d) {
  DayMonth previous = d;
  // For the first of a month this hands day 0 to SeekTradingDay, not the last day of the month
  // before.
  previous.day = static_cast<std::int16_t>(previous.day - 1);
  calendar::SeekTradingDay(previous, false);
  return previous;
}

double PriceChange(const store::StockRecord& rec, DayMonth d) { return PriceChange(rec, d, PreviousTradingDay(d)); }

// The extremes must not have gone past d already: they only move forward, and prices of later days
// would stay counted in them.
LineValues ValuesOf(const store::StockRecord& rec, DayMonth d, YearExtremes& extremes) {
  return ValuesOf(rec, d, PreviousTradingDay(d), extremes);
}

void AppendPicture(std::string& out, double value, int integerDigits, int decimals) {
  char field[64];
  const int width = integerDigits + (decimals > 0 ? 1 + decimals : 0);
  // A field wider than the buffer, or a value the quick writers decline, such as the half cent of
  // 0.125, goes to tui::FormatPicture with its picture spelt out: 7 and 2 give "#######,##".
  const bool fits = width <= static_cast<int>(sizeof field);
  if (fits && (decimals == 2 ? WriteMoney(field, value, integerDigits)
                             : WritePicture(field, value, integerDigits, decimals))) {
    out.append(field, static_cast<std::size_t>(width));
    return;
  }
  std::string picture(static_cast<std::size_t>(integerDigits), '#');
  if (decimals > 0) picture += ',' + std::string(static_cast<std::size_t>(decimals), '#');
  out += tui::FormatPicture(picture, value);
}

void WriteMoneyTheLongWay(char* p, double value, int integerDigits) {
  std::string picture;
  // WriteMoney is tried once more in there and declines again, which leads on to the general
  // formatter.
  AppendPicture(picture, value, integerDigits, 2);
  picture.copy(p, static_cast<std::size_t>(integerDigits + 3));
}

void AppendListingLine(std::string& out, std::string_view name, unsigned kind, DayMonth d, const LineValues& v,
                       PictureMemo* lowest, PictureMemo* highest) {
  // The fields take 5 + 2 + 21 + 10 + 2 + 6 + 2 + 2 + 1 + 10 + 1 + 10 + 2 = 74 columns and '\n'
  // comes 75th, within these 82. WriteListingLineUtf8 lays out the same fields, so a change of
  // width belongs in both.
  char line[kLineWidth + 8];
  char* p = line;
  auto twoDigits = [&](int n) {
    *p++ = n >= 10 ? static_cast<char>('0' + n / 10 % 10) : ' ';
    *p++ = static_cast<char>('0' + n % 10);
  };
  auto blanks = [&](int n) {
    for (int i = 0; i < n; ++i) *p++ = ' ';
  };
  auto picture = [&](double value, int integerDigits, PictureMemo* memo = nullptr) {
    p = WriteMoneyPicture(p, value, integerDigits, memo);
  };
  twoDigits(d.day);
  *p++ = '.';
  twoDigits(d.month);
  blanks(2);
  const std::size_t n = std::min(name.size(), store::kNameMax);
  name.copy(p, n);
  p += n;
  // A name of 5 characters gets 16 blanks: 15 to fill its 20 columns and one before the price.
  blanks(static_cast<int>(store::kNameMax - n) + 1);
  picture(v.price, 7);
  blanks(2);
  picture(v.change, 3);
  blanks(2);
  const std::string_view kindText = KindAbbreviation(kind);
  kindText.copy(p, kindText.size());
  p += kindText.size();
  blanks(1);
  picture(v.lowest, 7, lowest);
  blanks(1);
  picture(v.highest, 7, highest);
  blanks(2);
  *p++ = '\n';
  out.append(line, static_cast<std::size_t>(p - line));
}

std::string ListingLine(const store::StockRecord& rec, DayMonth d) {
  // New extremes for each call, so the cells from 1 January through d are all read again for every
  // line.
  YearExtremes extremes;
  std::string out;
  AppendListingLine(out, rec.Name(), rec.kind, d, ValuesOf(rec, d, extremes));
  return out;
}

std::vector<DayMonth> ListingDays(DayMonth first, DayMonth last) {
  std::vector<DayMonth> days;
  DayMonth d = first;
  for (;;) {
    // Added before last is looked at, so the result is never empty.
    days.push_back(d);
    DayMonth next = d;
    next.day = static_cast<std::int16_t>(next.day + 1);
    // The last test keeps the days strictly ascending and so makes sure the loop ends.
    if (!calendar::SeekTradingDay(next, true) || After(next, last) || !After(next, d)) break;
    d = next;
  }
  return days;
}

}  // namespace kurvan::listings
