/*
 * Carries each stock's lowest and highest price forward from one listed day to the next: Start
 * counts the days skipped between them, and the lines then add the listed day's own prices.
 */
#include "listings/stocksday.h"

namespace kurvan::listings {

StocksDay::StocksDay(const PeriodPrices& prices)
    : prices_(prices),
      extremes_(static_cast<std::size_t>(prices.count())),
      texts_(extremes_.size()),
      listedPrice_(extremes_.size()) {
  for (int n = 0; n < prices.count(); ++n) {
    const PeriodPrices::Stock& s = prices.stock(n);
    extremes_[static_cast<std::size_t>(n)] = s.extremes;
    texts_[static_cast<std::size_t>(n)].Set(s.name, s.kind);
  }
}

void StocksDay::Start(DayMonth d) {
  const int cell = YearCell(d.day, d.month);
  const bool first = nextCell_ < 0;
  // The extremes came counted through the day before the first listed day.
  if (first) nextCell_ = cell;
  // With cell 10 listed last and cell 14 next, this counts 11 to 13; cell 14 is left to Values, or
  // it would be counted twice.
  for (; nextCell_ < cell; ++nextCell_) {
    const std::uint8_t* day = prices_.Day(nextCell_);
    for (int n = 0; n < prices_.count(); ++n)
      extremes_[static_cast<std::size_t>(n)].Count(PeriodPrices::PriceValue(day, n));
  }
  const DayMonth previous = PreviousTradingDay(d);
  // Must come before date_ changes: until then it names the day whose prices listedPrice_ holds.
  afterListedDay_ = !first && previous == date_;
  nextCell_ = cell + 1;
  date_ = d;
  dayText_ = DayText(d);
  day_ = prices_.Day(cell);
  previous_ = prices_.Day(YearCell(previous.day, previous.month));
}

void StocksDay::AppendLine(std::string& out, int stock) {
  const PeriodPrices::Stock& s = prices_.stock(stock);
  StockLineText& t = texts_[static_cast<std::size_t>(stock)];
  AppendListingLine(out, s.name, s.kind, date_, Values(stock), &t.lowest, &t.highest);
}

}  // namespace kurvan::listings
