// Importing closing prices: the rows of a price file whose dates lie in the exchange's
// year go into one stock's record; a stock that is not there yet is added and entered
// in the name index as the program would enter it. The exchange file is replaced by a
// complete copy renamed over it, so that an interruption leaves the old file whole.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/real48.h"
#include "store/stock_record.h"

namespace kurvan::csv {

// Reads up to n bytes into buf; 0 at the end. A read error is reported by throwing
// nothing: the source answers 0 and sets its own flag.
using ByteSource = std::function<std::size_t(char* buf, std::size_t n)>;

struct ImportOptions {
  std::string priceColumn;  // name or number from 1 of the price column; empty to guess
  int kind = 0;             // kind of a stock that is added; 0: from the file, else 1
};

// Rows that could not be used, consecutive lines of the same reason in one group.
struct Refusal {
  long firstLine = 0;
  long lastLine = 0;
  std::string reason;
};

struct PriceTable {
  std::array<store::Real48, store::kPriceCells> cells{};  // zero: no price in the file
  int kindInFile = 0;          // from a kind column, 0 when none
  long rowsUsed = 0;           // rows whose price is taken
  long rowsSkipped = 0;        // rows refused (the groups below)
  long rowsOfOtherStocks = 0;  // rows naming another stock
  std::vector<Refusal> refusals;  // the first kMaxRefusalGroups groups
  long refusalGroupsLeftOut = 0;
};
inline constexpr std::size_t kMaxRefusalGroups = 100;

// Reads the price file for stockName (code page 437) and year. The reason when the
// file as a whole cannot be read (empty, no text, no columns found, a line too long).
std::optional<std::string> ReadPriceFile(const ByteSource& source, const std::string& stockName, int year,
                                         const ImportOptions& options, PriceTable& out);

struct ImportSummary {
  int written = 0;     // prices on days that had none
  int replaced = 0;    // prices that replaced another
  int unchanged = 0;   // prices the record held already
  int nonTrading = 0;  // of the written and replaced: on days without trading
  bool added = false;  // the stock was added to the exchange
  int kind = 0;        // the kind it was added with
  bool indexSaved = true;
};

// Stores the table in the stock of the exchange file named by exchangePath (code page
// 437). The reason when nothing could be stored; the exchange is then as before.
std::optional<std::string> StorePrices(const std::string& exchangePath, const std::string& stockName,
                                       const PriceTable& prices, const ImportOptions& options, ImportSummary& out);

// The year of an exchange file name, or the reason it is no exchange.
std::optional<std::string> ExchangeYear(const std::string& exchangePath, int& year);

}  // namespace kurvan::csv
