// The stock picker " Welche Aktie ? ": the stocks of the loaded exchange in alphabetical
// order, taken from the name index.
#pragma once
#include <vector>

#include "store/nameindex.h"

namespace kurvan::app {

// The name-index entries in alphabetical order (plain code page order), rebuilt
// whenever the picker opens or an exchange is sorted.
extern std::vector<const store::IndexNode*> SortedStockList;

void BuildSortedStockList();

// Lets the user choose a stock: true and its index, or false after Esc.
bool PickStock(int& stockIndex);

}  // namespace kurvan::app
