// The prices a listing of all stocks works from, read from the exchange in one pass:
// every stock's name and kind, its lowest and highest price from 1 January up to the
// first listed day, and its price cells from the first day a line compares with through
// the last listed day. Reading the exchange once, in file order and past the record
// cache, instead of once for every day keeps a year of 10001 stocks from going through
// the cache's pages again and again. The cells are kept day by day, the stocks of a day
// one after the other as the day's lines follow each other: a listing then reads them
// in one run. Held only while the listing runs: for a whole year 372 days of 6 bytes a
// stock, about the size of the exchange file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "listings/listing.h"
#include "store/real48.h"

namespace kurvan::listings {

class PeriodPrices {
 public:
  // Stocks 0 .. stockCount - 1 of the loaded exchange for the days of a listing (in
  // order, as ListingDays gives them). Changed records come from the record cache; a
  // stock that cannot be read fails as ReadStock does.
  PeriodPrices(int stockCount, const std::vector<DayMonth>& days);

  struct Stock {
    std::string name;
    unsigned kind = 0;
    YearExtremes extremes;  // counted through the day before the first listed day
  };
  int count() const { return static_cast<int>(stocks_.size()); }
  const Stock& stock(int n) const { return stocks_[static_cast<std::size_t>(n)]; }
  // The cells of all stocks on the day of year cell `cell` (YearCell, from the first day a
  // line compares with through the last listed day), stock n's at n * Real48::kSize.
  const std::uint8_t* Day(int cell) const {
    return cells_.get() + static_cast<std::size_t>(cell - firstCell_) * dayBytes_;
  }
  // The price of stock n in the cells of a day. Eight bytes loaded at once: the cells
  // are followed by two more bytes.
  static double PriceValue(const std::uint8_t* day, int n) {
    std::uint64_t six;
    std::memcpy(&six, day + store::Real48::kSize * static_cast<std::size_t>(n), 8);
    return store::Real48::DoubleOfBytes(six);
  }

 private:
  std::vector<Stock> stocks_;
  // Real48 cells from year cell firstCell_, dayBytes_ bytes a day.
  std::unique_ptr<std::uint8_t[]> cells_;
  int firstCell_ = 0;
  std::size_t dayBytes_ = 0;
};

}  // namespace kurvan::listings
