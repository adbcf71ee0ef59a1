// The commands under "Börse" / "Bearbeiten" that change the loaded exchange as a whole:
// deleting stocks, sorting them by name, carrying the exchange into a new year, merging
// another exchange into it, and renaming a stock.
//
// Deleting and sorting write a complete copy NAME.SIC first and only then put it in the
// place of the exchange file in one step (rename over it), so that at every moment
// either the old or the new file exists whole; a new year is written the same way under
// its own name. A copy that cannot be written is removed again, the exchange stays as it
// was and the user is told (message 4, or the critical-error dialog).
#pragma once
#include <string>

namespace kurvan::store {

// "Löschen" (code 4): picks stocks one by one, asks, and closes up the file.
void DeleteStocks();
// "Sortieren" / "Ja" (code 6): stocks in alphabetical order; stock 0 becomes current.
// Stocks the name index does not know (a second stock of a name) follow the sorted
// ones in their old order.
void SortStocks();
// "Neues Jahr" (code 7): the exchange of another year with the same names and kinds
// and no prices; the loaded exchange stays loaded.
void NewYear();
// "Zusammenfügen" (code 100): appends the stocks of another exchange of the year;
// a name the loaded exchange has already must be changed first.
void MergeExchange();
// "Ändern des Aktiennames" (code 200).
void RenameStock();

// The temporary copy of the loaded exchange: NAME.SIC in the exchange directory.
std::string CopyFileName();

}  // namespace kurvan::store
