// The commands "Ausgabe" / "Eine Aktie " and "Alle Aktien": the prices of a period as a
// listing on the screen, on the printer LPT1 or in a new text file.
#pragma once
#include <memory>

#include "listings/output.h"

namespace kurvan::listings {

// One chosen stock, day by day.
void ListOneStock();
// Every stock of the exchange for each day of the period; afterwards stock 0 is the
// current stock.
void ListAllStocks();
// The menu "Ausgabeeinheit" and the output it chooses, ready for the listing: false
// when the user backed out or the output could not be made ready (a message said so).
bool OpenListingOutput(std::unique_ptr<ListingStream>& stream, bool& screen);

}  // namespace kurvan::listings
