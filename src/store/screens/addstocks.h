// The dialog " Börse erzeugen " that enters new stocks one by one (name, kind,
// confirmation): for a new exchange ("Erzeugen") and for the loaded one ("Eingeben").
#pragma once

namespace kurvan::store {

// newExchange: the exchange state names a new exchange (selected, the previous one
// closed); its file is created first, and removed again when no stock was stored.
// Otherwise the stocks are appended to the loaded exchange. Each stored stock gets the
// next stock index, all prices 0, and its name in the name index; a name that is
// present already, or no room on the disk, is refused with the error beep.
void AddStocks(bool newExchange);

}  // namespace kurvan::store
