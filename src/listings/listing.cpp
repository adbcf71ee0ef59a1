#include "listings/listing.h"

#include <cmath>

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
  const std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back(' ');
  out += digits;
}

// The two columns of a kind; empty for a kind outside 1..9.
std::string_view KindAbbreviation(unsigned kind) {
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

bool After(DayMonth a, DayMonth b) { return a.month > b.month || (a.month == b.month && a.day > b.day); }

int CellNumber(DayMonth d) { return (d.month - 1) * 31 + d.day - 1; }

}  // namespace

std::string ListingHeader(std::string_view exchangeFileName, int page) {
  std::string out;
  if (page > 1) out.push_back('\f');
  const std::size_t point = exchangeFileName.find('.');
  const std::string_view name = exchangeFileName.substr(0, point);
  const std::string_view extension =
      point == std::string_view::npos ? std::string_view() : exchangeFileName.substr(point + 1);
  out += "Börse: "_cp;
  out += name;
  out += "   Jahr: ";
  out += extension < "900" ? '2' : '1';
  out += extension;
  out += std::string(35, ' ');
  out += "Seite ";
  AppendNumber(out, page, 3);
  out += "\n\nDatum  Aktienname";
  out += std::string(17, ' ');
  out += "Kurs   +/- %  Art   Minimum    Maximum\n\n";
  return out;
}

void YearExtremes::ExtendThrough(const store::StockRecord& rec, DayMonth d) {
  if (nextCell_ == 0) lowest_ = store::RoundReal48(9999999.99);
  const int through = CellNumber(d);
  for (; nextCell_ <= through; ++nextCell_) {
    const double price = rec.PriceValue(nextCell_ % 31 + 1, nextCell_ / 31 + 1);
    if (price <= 0) continue;
    found_ = true;
    if (price < lowest_) lowest_ = price;
    if (price > highest_) highest_ = price;
  }
}

double PriceChange(const store::StockRecord& rec, DayMonth d) {
  DayMonth previous = d;
  previous.day = static_cast<std::int16_t>(previous.day - 1);
  calendar::SeekTradingDay(previous, false);
  const double before = rec.PriceValue(previous.day, previous.month);
  if (before == 0) return 0;
  // Stored as a six-byte real after each step, as the program's arithmetic does.
  double c = store::RoundReal48(rec.PriceValue(d.day, d.month) * 100 / before);
  if (c != 0) c = store::RoundReal48(c - 100);
  return c;
}

LineValues ValuesOf(const store::StockRecord& rec, DayMonth d, YearExtremes& extremes) {
  extremes.ExtendThrough(rec, d);
  return {rec.PriceValue(d.day, d.month), PriceChange(rec, d), extremes.Lowest(), extremes.Highest()};
}

void AppendPicture(std::string& out, double value, int integerDigits, int decimals) {
  const double magnitude = std::fabs(value);
  const double scale = decimals == 2 ? 100.0 : std::pow(10.0, decimals);
  const double scaled = magnitude * scale;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  // Near a half the general formatter's rounding of 15 significant digits decides.
  if (!(magnitude < 1e9) || std::fabs(fraction - 0.5) < 1e-4) {
    std::string picture(static_cast<std::size_t>(integerDigits), '#');
    if (decimals > 0) picture += ',' + std::string(static_cast<std::size_t>(decimals), '#');
    out += tui::FormatPicture(picture, value);
    return;
  }
  const auto units = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
  unsigned long long divisor = 1;
  for (int i = 0; i < decimals; ++i) divisor *= 10;
  char digits[24];
  int count = 0;  // digits of the integer part, at least one
  for (unsigned long long n = units / divisor; n > 0 || count == 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
  const int lead = value < 0 ? 1 : 0;
  if (count + lead > integerDigits) {
    out.append(static_cast<std::size_t>(integerDigits), '*');
    if (decimals > 0) {
      out.push_back(',');
      out.append(static_cast<std::size_t>(decimals), '*');
    }
    return;
  }
  out.append(static_cast<std::size_t>(integerDigits - count - lead), ' ');
  if (lead) out.push_back('-');
  while (count > 0) out.push_back(digits[--count]);
  if (decimals > 0) {
    out.push_back(',');
    unsigned long long rest = units % divisor;
    char tail[20];
    for (int i = decimals - 1; i >= 0; --i, rest /= 10) tail[i] = static_cast<char>('0' + rest % 10);
    out.append(tail, static_cast<std::size_t>(decimals));
  }
}

void AppendListingLine(std::string& out, std::string_view name, unsigned kind, DayMonth d, const LineValues& v) {
  AppendNumber(out, d.day, 2);
  out.push_back('.');
  AppendNumber(out, d.month, 2);
  out += "  ";
  out += name.substr(0, store::kNameMax);
  for (std::size_t i = name.size(); i < store::kNameMax; ++i) out.push_back(' ');
  out.push_back(' ');
  AppendPicture(out, v.price, 7, 2);
  out += "  ";
  AppendPicture(out, v.change, 3, 2);
  out += "  ";
  out += KindAbbreviation(kind);
  out.push_back(' ');
  AppendPicture(out, v.lowest, 7, 2);
  out.push_back(' ');
  AppendPicture(out, v.highest, 7, 2);
  out += "  \n";
}

std::string ListingLine(const store::StockRecord& rec, DayMonth d) {
  YearExtremes extremes;
  std::string out;
  AppendListingLine(out, rec.Name(), rec.kind, d, ValuesOf(rec, d, extremes));
  return out;
}

std::vector<DayMonth> ListingDays(DayMonth first, DayMonth last) {
  std::vector<DayMonth> days;
  DayMonth d = first;
  for (;;) {
    days.push_back(d);
    DayMonth next = d;
    next.day = static_cast<std::int16_t>(next.day + 1);
    if (!calendar::SeekTradingDay(next, true) || After(next, last) || !After(next, d)) break;
    d = next;
  }
  return days;
}

}  // namespace kurvan::listings
