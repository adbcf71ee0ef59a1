// The lines of every stock on one day. A listing of all stocks goes day by day through
// every stock; a line's values are worked out as it is written, from the prices of the
// period held day by day: the day's prices and those of the day it compares with are
// read in one run each, and the lowest and highest prices of all stocks run on a day of
// the year at a time, the listed day's with its lines.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "listings/fileline.h"
#include "listings/listing.h"
#include "listings/periodprices.h"

namespace kurvan::listings {

class StocksDay {
 public:
  // The stocks of prices (which must outlive it), before the first listed day.
  explicit StocksDay(const PeriodPrices& prices);
  // Goes on to the listed day d: the first, then each after the one before, once the
  // day before has had the lines of all stocks.
  void Start(DayMonth d);
  // The values of a stock's line on the day, once for every stock and day: the day's
  // price, read for the line anyway, is counted into the stock's extremes here.
  // The price it compares with is the one kept from the listed day before when that is
  // the previous trading day, as it is but after a first day that is no trading day.
  LineValues Values(int stock) {
    const auto n = static_cast<std::size_t>(stock);
    const double price = PeriodPrices::PriceValue(day_, stock);
    const double before = afterListedDay_ ? listedPrice_[n] : PeriodPrices::PriceValue(previous_, stock);
    listedPrice_[n] = price;
    YearExtremes& e = extremes_[n];
    e.Count(price);
    return {price, PriceChange(price, before), e.Lowest(), e.Highest()};
  }
  // Appends the line of a stock on the day.
  void AppendLine(std::string& out, int stock);
  // The same line in UTF-8 at out, which has room for kMaxLineUtf8 bytes; its end.
  char* WriteLineUtf8(char* out, int stock) {
    return WriteListingLineUtf8(out, dayText_, texts_[static_cast<std::size_t>(stock)], Values(stock));
  }

 private:
  const PeriodPrices& prices_;
  std::vector<YearExtremes> extremes_;  // counted up to nextCell_
  std::vector<StockLineText> texts_;    // their memos serve both ways
  std::vector<double> listedPrice_;     // of the listed day before, once its lines are written
  bool afterListedDay_ = false;         // the day compares with the listed day before
  int nextCell_ = -1;                   // the first year cell not yet counted; -1 before the first day
                                        // (the listed day's is counted by its lines)
  DayMonth date_{};
  DayText dayText_;
  const std::uint8_t* day_ = nullptr;       // the cells of the day
  const std::uint8_t* previous_ = nullptr;  // and of the trading day before
};

}  // namespace kurvan::listings
