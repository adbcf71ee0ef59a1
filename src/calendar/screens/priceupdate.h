// The price update: where the user types the daily prices, of one chosen stock or of
// every stock in turn. The window shows three trading days, the current date last; a
// typed price moves the date on, so a week of prices is a run of numbers and Enter keys.
#pragma once
#include <array>
#include <cstdint>

#include "calendar/calendar.h"
#include "store/real48.h"
#include "store/stock_record.h"

namespace kurvan::calendar {

// The three dates of the header, rebuilt at every redraw: the two trading days before
// CurrentDate (entry 1 the earlier) and CurrentDate itself.
extern std::array<DayMonth, 3> PriceDates;
// 1: every entered price moves the date on to the next trading day. Toggled by Ins,
// kept for the rest of the run.
extern std::uint8_t AutoAdvance;

// Both take the current stock index and the record buffer of the loaded exchange; they
// stay current when the update ends. The buffer's changed mark is the exchange state's
// (store::Exchange.recordChanged), so that every end of the program hands a typed price
// to the record cache.
void UpdateOneStock(std::int16_t& stockIndex, store::StockRecord& record);
void UpdateAllStocks(std::int16_t& stockIndex, store::StockRecord& record);

// The price field at (row, column) of the screen: started by a digit it shows that digit
// and the user types on; otherwise it shows the cell's price, or defaultPrice when the
// cell is empty, with two decimals. Only an accepted price (0,01..9999999,99) is stored
// in cell and sets changed.
void EnterPrice(int row, int column, bool& changed, store::Real48& cell, double defaultPrice,
                bool byDigit, int digit);

}  // namespace kurvan::calendar
