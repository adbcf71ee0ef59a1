#include "app/services/stockpicker.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "app/services/config.h"
#include "store/stock_record.h"
#include "platform/cp437.h"
#include "tui/helpcontext.h"
#include "tui/picklist.h"
#include "tui/strings.h"

namespace kurvan::app {

using namespace platform::literals;

std::vector<const store::IndexNode*> SortedStockList;

namespace {

// A name as numbers that compare as the name does: its characters padded with zeros
// (the smallest character) to 20, read as big-endian numbers, then its length (a name
// that is a prefix of another goes first). A comparison is then three number
// comparisons instead of a character loop.
struct SortKey {
  std::uint64_t first = 0, second = 0, rest = 0;
  const store::IndexNode* node = nullptr;
  bool operator<(const SortKey& o) const {
    if (first != o.first) return first < o.first;
    if (second != o.second) return second < o.second;
    return rest < o.rest;
  }
};

SortKey KeyOf(const store::IndexNode* node) {
  const std::string_view name = node->Name();
  std::uint8_t padded[store::kNameMax] = {};
  std::copy_n(name.begin(), std::min(name.size(), sizeof padded), padded);
  SortKey key;
  for (std::size_t i = 0; i < 8; ++i) key.first = key.first << 8 | padded[i];
  for (std::size_t i = 8; i < 16; ++i) key.second = key.second << 8 | padded[i];
  for (std::size_t i = 16; i < 20; ++i) key.rest = key.rest << 8 | padded[i];
  key.rest = key.rest << 8 | name.size();
  key.node = node;
  return key;
}

}  // namespace

void BuildSortedStockList() {
  // Names in the index are unique, so the order is fully determined.
  std::vector<SortKey> keys;
  for (const store::IndexNode* head : store::NameIndex)
    for (const store::IndexNode* n = head; n && n->next; n = n->next) keys.push_back(KeyOf(n));
  std::sort(keys.begin(), keys.end());
  SortedStockList.clear();
  SortedStockList.reserve(keys.size());
  for (const SortKey& k : keys) SortedStockList.push_back(k.node);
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
