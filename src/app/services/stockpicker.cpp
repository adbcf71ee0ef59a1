#include "app/services/stockpicker.h"

#include <cstring>

#include "app/services/config.h"
#include "app/services/sortrecords.h"
#include "platform/cp437.h"
#include "tui/helpcontext.h"
#include "tui/picklist.h"
#include "tui/strings.h"

namespace kurvan::app {

using namespace platform::literals;

std::vector<const store::IndexNode*> SortedStockList;

void BuildSortedStockList() {
  SortedStockList.clear();
  for (const store::IndexNode* head : store::NameIndex)
    for (const store::IndexNode* n = head; n && n->next; n = n->next) SortedStockList.push_back(n);
  // Elements are the four-byte positions in the bucket-order list; when the sort gets
  // no memory the list simply stays in bucket order.
  std::vector<const store::IndexNode*> sorted;
  sorted.reserve(SortedStockList.size());
  auto nodeAt = [](const void* e) {
    std::uint32_t i;
    std::memcpy(&i, e, sizeof i);
    return SortedStockList[i];
  };
  int result = SortRecords(
      static_cast<int>(SortedStockList.size()), sizeof(std::uint32_t),
      [] {
        for (std::uint32_t i = 0; i < SortedStockList.size(); ++i) SortRelease(&i);
      },
      [&](const void* a, const void* b) { return nodeAt(a)->Name() < nodeAt(b)->Name(); },
      [&] {
        std::uint32_t i;
        while (SortReturn(&i)) sorted.push_back(SortedStockList[i]);
      });
  if (result == SortOk) SortedStockList = std::move(sorted);
}

bool PickStock(int& stockIndex) {
  const tui::HelpContextScope topic(12);
  BuildSortedStockList();
  int current = 1;
  tui::MenuKey key = 0;
  bool chosen =
      tui::PickFromList([](std::string& text, int entry) {
        text = tui::CenterText(SortedStockList[static_cast<std::size_t>(entry - 1)]->Name(), 22);
      },
                        static_cast<int>(SortedStockList.size()), 29, 10, 51, 20, true, Config[19], Config[20],
                        Config[21], Config[15], " Welche Aktie ? ", tui::MakeMenuKeySet({13, 27}), current, key) &&
      key == 13;
  if (chosen) stockIndex = SortedStockList[static_cast<std::size_t>(current - 1)]->stockIndex;
  return chosen;
}

}  // namespace kurvan::app
