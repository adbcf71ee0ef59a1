// Exporting prices: one row per stock and day with a price, as a table a spreadsheet
// opens at once. German by default (';', TT.MM.JJJJ, decimal comma, UTF-8 with a byte
// order mark so that spreadsheets on Windows see the umlauts), or international (',',
// JJJJ-MM-TT, decimal point). Every price is written with as few decimals as bring
// back the very same stored value, so an exported file imports to the same bytes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/real48.h"

namespace kurvan::csv {

struct ExportOptions {
  bool international = false;
};

// Receives the output in pieces; false when it could not be written.
using ByteSink = std::function<bool(std::string_view)>;

// Writes the stocks named (code page 437; all, in file order, when none is named) of
// the exchange file at exchangePath. The reason when it could not.
std::optional<std::string> ExportPrices(const std::string& exchangePath, const std::vector<std::string>& names,
                                        const ExportOptions& options, const ByteSink& sink);

// The text of a price with decimalMark: the fewest decimals (at least two) that read
// back to the same Real48. Writes into out (at least 40 bytes); returns the length.
std::size_t FormatPrice(const store::Real48& price, char decimalMark, char* out);

}  // namespace kurvan::csv
