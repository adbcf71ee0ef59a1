// The demo exchange: invented stocks of several kinds with prices that look real, so
// that a newcomer can load an exchange, chart it and read every trend word at once.
// Prices follow a random walk with a trend of its own per stock, drawn from a seed, on
// the trading days of the year up to an end date; the same seed gives the same bytes.
// With a large count it makes the exchanges that the benchmarks measure.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kurvan::csv {

struct DemoOptions {
  std::string name = "DEMO";  // the exchange's name (code page 437)
  int year = 0;               // the exchange's year
  int endDay = 31, endMonth = 12;  // the last day with prices
  int count = 30;             // number of stocks, 1 to 10001
  std::uint32_t seed = 1;
  bool replace = false;       // an existing exchange of that name and year is replaced
};

// Writes NAME.JJJ and NAME.HSH into dir (ending in '/'). The reason when it could not.
std::optional<std::string> WriteDemoExchange(const std::string& dir, const DemoOptions& options);

}  // namespace kurvan::csv
