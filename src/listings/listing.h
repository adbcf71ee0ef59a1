// The price listing as text: the period, the page header, the 74-column line of one
// stock on one day (price, change against the previous trading day, lowest and highest
// price of the year so far) and the days a listing walks through. Text is code page
// 437 with '\n' ending each line; where it goes decides how lines end there. The values
// are worked out from anything that gives a price by PriceValue(day, month): the record
// buffer, or the prices a listing of all stocks keeps of its period.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar.h"
#include "listings/picture.h"
#include "store/real48.h"
#include "store/stock_record.h"

namespace kurvan::listings {

using calendar::DayMonth;

// The period of both listings, kept from one listing to the next for the whole run.
struct ListingPeriodData {
  DayMonth first;
  DayMonth last;
};
extern ListingPeriodData ListingPeriod;

inline constexpr int LinesPerPage = 60;
inline constexpr std::size_t kLineWidth = 74;

// Module initialisation: no period yet (both dates zero).
void InitListings();

// The header of page `page` for the exchange file name (NAME.EXT): a form feed before
// every page after the first, the name line with the year ("2" before extensions below
// "900", else "1") and the page number, the column titles between empty lines.
std::string ListingHeader(std::string_view exchangeFileName, int page);
// The same header in its parts, for a listing that writes thousands of pages: the text
// before the page number (without the form feed) and after it; the number goes
// between them as AppendPageNumber writes it.
struct ListingHeaderParts {
  std::string beforeNumber;
  std::string afterNumber;
};
ListingHeaderParts ListingHeaderAround(std::string_view exchangeFileName);
void AppendPageNumber(std::string& out, int page);

// The lowest and highest price above 0 of a stock from 1 January through a day, the
// month's 31 cells in order. Extended day by day, each cell is looked at once. (This
// and a line's values are inline: a listing of all stocks works them out for every
// line.)
// A day's cell in the order of the year, 31 to a month: how the extremes are counted.
inline int YearCell(int day, int month) { return (month - 1) * 31 + day - 1; }
inline DayMonth DayOfYearCell(int cell) {
  return {static_cast<std::int16_t>(cell % 31 + 1), static_cast<std::int16_t>(cell / 31 + 1)};
}

class YearExtremes {
 public:
  template <class Prices>
  void ExtendThrough(const Prices& rec, DayMonth d) {
    const int through = YearCell(d.day, d.month);
    for (; nextCell_ <= through; ++nextCell_) {
      const DayMonth c = DayOfYearCell(nextCell_);
      Count(rec.PriceValue(c.day, c.month));
    }
  }
  // The price of the next cell, for a caller that keeps track of the cells itself (one
  // cell of all stocks at a time); ExtendThrough then no longer knows where it is.
  void Count(double price) {
    // Without branches: days without a price come irregularly.
    lowest_ = price > 0 && price < lowest_ ? price : lowest_;
    highest_ = price > highest_ ? price : highest_;
  }
  // A price above 0 was counted once the highest is above 0.
  double Lowest() const { return highest_ > 0 ? lowest_ : 0.0; }
  double Highest() const { return highest_; }

 private:
  double lowest_ = store::RoundReal48(9999999.99);  // what a price must go below, until one is found
  double highest_ = 0;
  int nextCell_ = 0;  // YearCell of the first cell not yet counted
};

// The numbers of one listing line.
struct LineValues {
  double price = 0;
  double change = 0;  // percent against the previous trading day
  double lowest = 0;
  double highest = 0;
};

// The change of the price of d against the previous trading day, in percent: 0 after
// a day without price and on the first trading day of the year.
double PriceChange(const store::StockRecord& rec, DayMonth d);
// The change of price against the price before.
inline double PriceChange(double price, double before) {
  if (before == 0) return 0;
  // Stored as a six-byte real after each step, as the program's arithmetic does.
  double c = store::RoundReal48(price * 100 / before);
  if (c != 0) c = store::RoundReal48(c - 100);
  return c;
}
// The change of d with the day it compares with, as PreviousTradingDay(d) gives it: a
// listing of many stocks looks it up once per day.
template <class Prices>
double PriceChange(const Prices& rec, DayMonth d, DayMonth previous) {
  return PriceChange(rec.PriceValue(d.day, d.month), rec.PriceValue(previous.day, previous.month));
}
DayMonth PreviousTradingDay(DayMonth d);
// The values of d, with extremes extended through d (previous: PreviousTradingDay(d)).
LineValues ValuesOf(const store::StockRecord& rec, DayMonth d, YearExtremes& extremes);
template <class Prices>
LineValues ValuesOf(const Prices& rec, DayMonth d, DayMonth previous, YearExtremes& extremes) {
  extremes.ExtendThrough(rec, d);
  return {rec.PriceValue(d.day, d.month), PriceChange(rec, d, previous), extremes.Lowest(), extremes.Highest()};
}

// The two columns of a kind: "ST", "VZ", ... "£ "; empty for a kind outside 1..9.
std::string_view KindAbbreviation(unsigned kind);

// Appends the line of d: day and month, name, price, change, kind abbreviation (none
// for a kind outside 1..9: the line is two columns shorter), lowest and highest price,
// then '\n'. With memos, a lowest or highest price written before is copied.
void AppendListingLine(std::string& out, std::string_view name, unsigned kind, DayMonth d, const LineValues& v,
                       PictureMemo* lowest = nullptr, PictureMemo* highest = nullptr);
// The line of d for rec, extremes counted from 1 January.
std::string ListingLine(const store::StockRecord& rec, DayMonth d);

// The days a listing from first to last walks through: first, then the next trading
// day while it does not lie after last and the year has not ended. A first date after
// the last gives that one day.
std::vector<DayMonth> ListingDays(DayMonth first, DayMonth last);

}  // namespace kurvan::listings
