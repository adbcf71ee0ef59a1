// The lines of every stock for a block of days. A listing of all stocks goes day by day
// through every stock; the values of a block of days are worked out stock by stock from
// the prices of the period held in memory, each stock's cells read in one run. A day's
// values of all stocks lie one after the other, in the order its lines are written.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "listings/fileline.h"
#include "listings/listing.h"
#include "listings/periodprices.h"

namespace kurvan::listings {

class DayBlock {
 public:
  // The stocks of prices (which must outlive the block).
  explicit DayBlock(const PeriodPrices& prices);
  // Keeps the values of days[from, to) (at most kDays days; the extremes run on from
  // the block before).
  void Fill(const std::vector<DayMonth>& days, std::size_t from, std::size_t to);
  // Appends the line of a stock on the day at position j of the block.
  void AppendLine(std::string& out, int stock, std::size_t j);
  // The same line in UTF-8 at out, which has room for kMaxLineUtf8 bytes; its end.
  char* WriteLineUtf8(char* out, int stock, std::size_t j) {
    const auto n = static_cast<std::size_t>(stock);
    return WriteListingLineUtf8(out, dayTexts_[j], texts_[n], values_[j * texts_.size() + n]);
  }

  static constexpr std::size_t kDays = 32;

 private:
  const PeriodPrices& prices_;
  std::vector<YearExtremes> extremes_;
  std::vector<StockLineText> texts_;  // their memos serve both ways
  std::vector<LineValues> values_;    // j * stock count + stock
  std::vector<DayMonth> days_;
  std::vector<DayMonth> previous_;  // the trading day before each of days_
  std::vector<DayText> dayTexts_;   // beside days_
};

}  // namespace kurvan::listings
