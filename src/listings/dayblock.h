// The lines of every stock of the loaded exchange for a block of days. A listing of all
// stocks goes day by day through every stock; reading each record once per block
// instead of once per line keeps a year of 10001 stocks from reading the exchange
// 250 times over. The records pass through the record cache into the record buffer as
// every other reading does. A day's values of all stocks lie one after the other, in
// the order its lines are written.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "listings/fileline.h"
#include "listings/listing.h"

namespace kurvan::listings {

class DayBlock {
 public:
  // Stocks 0 .. stockCount - 1 of the loaded exchange.
  explicit DayBlock(int stockCount);
  // Reads every stock into the record buffer and keeps the values of days[from, to)
  // (at most kDays days; the extremes run on from the block before).
  void Fill(const std::vector<DayMonth>& days, std::size_t from, std::size_t to);
  // Appends the line of a stock on the day at position j of the block.
  void AppendLine(std::string& out, int stock, std::size_t j);
  // The same line in UTF-8 at out, which has room for kMaxLineUtf8 bytes; its end.
  char* WriteLineUtf8(char* out, int stock, std::size_t j) {
    const auto n = static_cast<std::size_t>(stock);
    return WriteListingLineUtf8(out, dayTexts_[j], texts_[n], values_[j * stocks_.size() + n]);
  }

  static constexpr std::size_t kDays = 32;

 private:
  struct Stock {
    std::string name;
    unsigned kind = 0;
    YearExtremes extremes;
  };
  std::vector<Stock> stocks_;
  std::vector<StockLineText> texts_;  // beside stocks_; their memos serve both ways
  std::vector<LineValues> values_;    // j * stock count + stock
  std::vector<DayMonth> days_;
  std::vector<DayMonth> previous_;  // the trading day before each of days_
  std::vector<DayText> dayTexts_;   // beside days_
};

}  // namespace kurvan::listings
