/*
 * Computes listing values for a block of days and formats them as lines. Fill reads each stock's
 * record once and works out all its days from it; AppendLine then only looks values up, so Fill
 * must run first.
 */
#include "listings/dayblock.h"

#include "store/exchange_state.h"
#include "store/record_cache.h"

namespace kurvan::listings {

DayBlock::DayBlock(int stockCount)
    : stocks_(static_cast<std::size_t>(stockCount > 0 ? stockCount : 0)),
      texts_(stocks_.size()),
      values_(stocks_.size() * kDays) {}

void DayBlock::Fill(const std::vector<DayMonth>& days, std::size_t from, std::size_t to) {
  if (to - from > kDays) to = from + kDays;
  days_.assign(days.begin() + static_cast<std::ptrdiff_t>(from), days.begin() + static_cast<std::ptrdiff_t>(to));
  previous_.clear();
  dayTexts_.clear();
  for (const DayMonth d : days_) {
    previous_.push_back(PreviousTradingDay(d));
    dayTexts_.emplace_back(d);
  }
  store::ExchangeState& x = store::Exchange;
  const std::size_t count = stocks_.size();
  for (std::size_t n = 0; n < count; ++n) {
    // Moves the shared exchange state, which is left on the last stock afterwards.
    x.currentStock = static_cast<std::int16_t>(n);
    store::ReadStock(x.record, static_cast<int>(n));
    Stock& s = stocks_[n];
    s.name = x.record.Name();
    s.kind = x.record.kind;
    texts_[n].Set(s.name, s.kind);
    // Days run in order because s.extremes carries over from one to the next. With 50 stocks, day
    // 2 of stock 7 lies at 2 * 50 + 7 = 107.
    for (std::size_t j = 0; j < days_.size(); ++j)
      values_[j * count + n] = ValuesOf(x.record, days_[j], previous_[j], s.extremes);
  }
}

void DayBlock::AppendLine(std::string& out, int stock, std::size_t j) {
  const auto n = static_cast<std::size_t>(stock);
  const Stock& s = stocks_[n];
  StockLineText& t = texts_[n];
  AppendListingLine(out, s.name, s.kind, days_[j], values_[j * stocks_.size() + n], &t.lowest, &t.highest);
}

}  // namespace kurvan::listings
