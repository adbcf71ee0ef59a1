#include "listings/dayblock.h"

namespace kurvan::listings {

DayBlock::DayBlock(const PeriodPrices& prices)
    : prices_(prices),
      extremes_(static_cast<std::size_t>(prices.count())),
      texts_(extremes_.size()),
      values_(extremes_.size() * kDays) {
  for (int n = 0; n < prices.count(); ++n) {
    const PeriodPrices::Stock& s = prices.stock(n);
    extremes_[static_cast<std::size_t>(n)] = s.extremes;
    texts_[static_cast<std::size_t>(n)].Set(s.name, s.kind);
  }
}

void DayBlock::Fill(const std::vector<DayMonth>& days, std::size_t from, std::size_t to) {
  if (to - from > kDays) to = from + kDays;
  days_.assign(days.begin() + static_cast<std::ptrdiff_t>(from), days.begin() + static_cast<std::ptrdiff_t>(to));
  previous_.clear();
  dayTexts_.clear();
  for (const DayMonth d : days_) {
    previous_.push_back(PreviousTradingDay(d));
    dayTexts_.emplace_back(d);
  }
  const std::size_t count = extremes_.size();
  for (std::size_t n = 0; n < count; ++n) {
    const PeriodPrices::StockPrices prices = prices_.prices(static_cast<int>(n));
    YearExtremes& extremes = extremes_[n];
    for (std::size_t j = 0; j < days_.size(); ++j)
      values_[j * count + n] = ValuesOf(prices, days_[j], previous_[j], extremes);
  }
}

void DayBlock::AppendLine(std::string& out, int stock, std::size_t j) {
  const auto n = static_cast<std::size_t>(stock);
  const PeriodPrices::Stock& s = prices_.stock(stock);
  StockLineText& t = texts_[n];
  AppendListingLine(out, s.name, s.kind, days_[j], values_[j * texts_.size() + n], &t.lowest, &t.highest);
}

}  // namespace kurvan::listings
