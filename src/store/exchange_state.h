// ExchangeState: the loaded exchange, one program-wide instance `Exchange`.
// CurrentYear, CurrentDate and HolidayMode belong to the same state but live in the
// calendar (calendar/calendar.h), which owns them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "store/exchange_file.h"
#include "store/stock_record.h"

namespace kurvan::store {

struct ExchangeState {
  // Directory of the exchange files, always ending in the separator ("/" here, "\" on
  // DOS); the current directory when the program starts.
  std::string path;
  // Name, point and year characters of the loaded exchange (ABC.987), upper case;
  // empty when none was selected.
  std::string fileName;
  std::int16_t currentStock = -1;  // stock held in the record buffer, -1 = none
  std::int16_t lastStock = -1;     // number of stocks - 1; -1 = none loaded or still empty
  StockRecord record;              // the record buffer
  // The buffer holds prices not yet handed to WriteStock (the price update); the cache's
  // end routine hands them over before it closes the exchange.
  bool recordChanged = false;
  bool loaded = false;             // an exchange file is open
  bool indexChanged = false;       // the name index differs from its file
  ExchangeFile file;               // used only by the record cache
  // The loaded exchange may only be looked at: its file was opened for reading only.
  // Commands that would change it refuse (MayChangeExchange).
  bool ReadOnly() const { return loaded && file.readOnly; }
};

// The one instance.
inline ExchangeState Exchange;

// Start-up (after path and file name were emptied and loaded cleared) and after an
// exchange was deleted: no current or last stock, record buffer with an
// empty name and kind 1, index unchanged, path defaulted to the current directory and
// ended with the separator, name index emptied (IndexClear, through the hook below).
void ResetExchangeState();

// The name index plugs its IndexClear in here; nothing is called without it.
void SetIndexClearHook(std::function<void()> indexClear);

}  // namespace kurvan::store
