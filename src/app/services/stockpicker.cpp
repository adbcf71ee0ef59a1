#include "app/services/stockpicker.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/services/config.h"
#include "platform/cp437.h"
#include "tui/helpcontext.h"
#include "tui/picklist.h"
#include "tui/strings.h"

namespace kurvan::app {

using namespace platform::literals;

std::vector<const store::IndexNode*> SortedStockList;

void BuildSortedStockList() {
  // Each node with its name, looked up once: a comparison compares characters only.
  // Names in the index are unique, so the order is fully determined.
  std::vector<std::pair<std::string_view, const store::IndexNode*>> entries;
  for (const store::IndexNode* head : store::NameIndex)
    for (const store::IndexNode* n = head; n && n->next; n = n->next) entries.emplace_back(n->Name(), n);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  SortedStockList.clear();
  SortedStockList.reserve(entries.size());
  for (const auto& e : entries) SortedStockList.push_back(e.second);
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
