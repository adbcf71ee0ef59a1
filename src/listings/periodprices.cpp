#include "listings/periodprices.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "store/record_cache.h"
#include "store/stock_record.h"

namespace kurvan::listings {

namespace {

// The prices of a record in file order.
struct RecordPrices {
  const std::uint8_t* bytes;
  const std::uint8_t* Cell(int day, int month) const {
    return bytes + store::kPricesOffset + store::Real48::kSize * store::PriceIndex(day, month);
  }
  double PriceValue(int day, int month) const { return store::Real48::FromBytes(Cell(day, month)).ToDouble(); }
};

}  // namespace

PeriodPrices::PeriodPrices(int stockCount, const std::vector<DayMonth>& days) {
  if (stockCount <= 0 || days.empty()) return;
  // The cells the lines read: their days and the days they compare with.
  int first = YearCell(days.front().day, days.front().month);
  int last = first;
  for (const DayMonth d : days) {
    const DayMonth previous = PreviousTradingDay(d);
    for (const int cell : {YearCell(d.day, d.month), YearCell(previous.day, previous.month)}) {
      first = std::min(first, cell);
      last = std::max(last, cell);
    }
  }
  firstCell_ = first;
  const int extremesBefore = YearCell(days.front().day, days.front().month) - 1;
  stocks_.resize(static_cast<std::size_t>(stockCount));
  dayBytes_ = stocks_.size() * store::Real48::kSize;
  const std::size_t size = static_cast<std::size_t>(last - first + 1) * dayBytes_;
  // Every cell is written below; the two bytes after the last are read, never used.
  cells_ = std::make_unique_for_overwrite<std::uint8_t[]>(size + 2);
  cells_[size] = cells_[size + 1] = 0;
  // Where each cell lies in a record.
  std::vector<std::size_t> offsets;
  for (int cell = first; cell <= last; ++cell) {
    const DayMonth d = DayOfYearCell(cell);
    offsets.push_back(store::kPricesOffset + store::Real48::kSize * store::PriceIndex(d.day, d.month));
  }
  // The records are taken a group at a time and their cells put in place day by day, a
  // group's cells of a day side by side: writing each cell on its own would go to a
  // different page of memory every time.
  constexpr std::size_t kGroup = 16;
  std::vector<std::uint8_t> group(kGroup * store::kRecordSize);
  std::size_t groupFirst = 0, grouped = 0;
  auto putGroup = [&] {
    std::uint8_t* out = cells_.get() + groupFirst * store::Real48::kSize;
    for (const std::size_t offset : offsets) {
      const std::uint8_t* in = group.data() + offset;
      if (grouped == kGroup) {
        // A whole group: eight bytes a cell, the two too many overwritten by the next
        // cell, the last cell its six (a record's last cell is followed by the next
        // record, so the eight bytes read stay in the group).
        for (std::size_t k = 0; k + 1 < kGroup; ++k)
          std::memcpy(out + store::Real48::kSize * k, in + k * store::kRecordSize, 8);
        std::memcpy(out + store::Real48::kSize * (kGroup - 1), in + (kGroup - 1) * store::kRecordSize,
                    store::Real48::kSize);
      } else {
        for (std::size_t k = 0; k < grouped; ++k)
          std::memcpy(out + store::Real48::kSize * k, in + k * store::kRecordSize, store::Real48::kSize);
      }
      out += dayBytes_;
    }
    groupFirst += grouped;
    grouped = 0;
  };
  store::ForEachStock(stockCount, [&](int n, const std::uint8_t* bytes) {
    const RecordPrices record{bytes};
    Stock& s = stocks_[static_cast<std::size_t>(n)];
    s.name = store::RecordName(bytes);
    s.kind = static_cast<unsigned>(bytes[store::kKindOffset] | bytes[store::kKindOffset + 1] << 8);
    if (extremesBefore >= 0) s.extremes.ExtendThrough(record, DayOfYearCell(extremesBefore));
    std::memcpy(group.data() + grouped * store::kRecordSize, bytes, store::kRecordSize);
    if (++grouped == kGroup) putGroup();
  });
  putGroup();
}

}  // namespace kurvan::listings
