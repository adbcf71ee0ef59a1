/*
 * Fills a year's exchange file with made-up daily prices and writes the name index that goes with
 * it. WriteDemoExchange checks the options, sets up the calendar, then has Walk draw the prices of
 * one StockRecord after another and hands each record to a RecordCopy and to the index. One Random
 * runs through the whole job, so an extra draw anywhere changes the stocks after it. The
 * calendar's year and holiday mode, the analysis end date, store::Exchange and the index are
 * shared state, which stays set to the demo exchange afterwards.
 */
#include "csv/demo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "analysis/stats.h"
#include "calendar/calendar.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/nameindex.h"
#include "store/record_copy.h"

namespace kurvan::csv {

namespace dos = platform::dos;
using namespace platform::literals;

namespace {

struct DemoStock {
  std::string_view name;  // UTF-8, at most 20 characters in code page 437
  std::uint16_t kind;
  double start;           // first price
  double volatility;      // daily, as a fraction of the price
};

// Invented names; the kinds cover shares, preference shares, profit-participation
// certificates, warrants, an option, indices and two exchange rates.
constexpr std::array<DemoStock, 30> kStocks = {{
    {"Altmann Stahl AG", 1, 48.20, 0.016},      {"Bergmann Chemie", 1, 112.50, 0.013},
    {"Donautal Brauerei", 1, 27.80, 0.010},     {"Eichwald Energie", 1, 63.10, 0.015},
    {"Falkenberg Bau", 1, 18.45, 0.018},        {"Großmann Textil", 1, 9.72, 0.020},
    {"Hansewerft Kiel", 1, 35.60, 0.017},       {"Isartal Versicherung", 1, 241.00, 0.011},
    {"Jungbluth Optik", 1, 77.35, 0.014},       {"Kesselring Maschinen", 1, 154.80, 0.013},
    {"Lindner Pharma", 1, 96.40, 0.012},        {"Moosburg Papier", 1, 22.15, 0.016},
    {"Neckarwerke", 1, 41.90, 0.010},           {"Oberland Bank", 1, 13.66, 0.015},
    {"Pfälzer Weinhandel", 1, 31.25, 0.012},    {"Rheingold Elektro", 1, 58.70, 0.016},
    {"Schwarzwald Uhren", 1, 186.00, 0.012},    {"Tannhof Lebensmittel", 1, 44.05, 0.009},
    {"Ulmer Fahrzeugbau", 1, 72.90, 0.017},     {"Vogelsang Software", 1, 128.30, 0.022},
    {"Würzburger Hofbräu", 1, 52.40, 0.011},    {"Altmann Stahl Vz", 2, 45.10, 0.016},
    {"Lindner Pharma Vz", 2, 91.75, 0.012},     {"Oberland Bank GS", 3, 104.20, 0.004},
    {"Neckarwerke OS", 4, 3.85, 0.045},         {"Rheingold Call", 5, 6.40, 0.050},
    {"Weserbörse Index", 6, 4820.00, 0.009},    {"Alpenland Index", 6, 2315.00, 0.010},
    {"US-Dollar", 8, 1.6850, 0.005},            {"Pfund Sterling", 9, 2.8740, 0.005},
}};

// Syllables of the names of the benchmarks' many stocks.
constexpr std::array<std::string_view, 16> kFirst = {"Alt", "Berg", "Donau", "Eich", "Falken", "Groß", "Hanse", "Isar",
                                                     "Jung", "Kessel", "Lind", "Moos", "Neckar", "Ober", "Rhein", "Tann"};
constexpr std::array<std::string_view, 8> kSecond = {"mann", "tal", "wald", "berg", "hof", "ring", "land", "feld"};
// 16 first and 8 second syllables with 8 trades give 1024 different names before NameOf has to
// count its number up.
constexpr std::array<std::string_view, 8> kTrade = {"Stahl", "Chemie", "Bau", "Bank", "Optik", "Papier", "Textil", "Strom"};

// A small generator of our own: the same numbers on every machine and compiler.
class Random {
 public:
  // The multiplier is odd, so different seeds give different starting states; the added constant
  // keeps seed 0 from starting at state 0.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {}
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // The top 53 bits, as many as a double holds exactly, divided by 2^53: the result is at least 0
  // and stays below 1.
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // About normal: the sum of twelve uniforms, less six.
  double Normal() {
    // Twelve uniforms have mean 6 and variance 12 * 1/12 = 1, so the result has mean 0 and
    // deviation 1 and never leaves -6 to 6.
    double s = 0;
    for (int i = 0; i < 12; ++i) s += Uniform();
    return s - 6.0;
  }

 private:
  std::uint64_t state_;
};

// The daily drift of each trend word's walk, from "fallend" to "steigend".
constexpr std::array<double, 5> kDrift = {-0.0040, -0.0012, 0.0, 0.0012, 0.0040};

// The prices of one stock: a walk from start with drift and volatility over the
// trading days up to the end; cents, or four decimals for exchange rates.
void Walk(store::StockRecord& rec, double start, double drift, double volatility, bool currency, Random& random,
          const DemoOptions& o) {
  double p = start;
  const double unit = currency ? 10000.0 : 100.0;
  // The same record is walked again on each attempt, so the prices of the walk before must go
  // first.
  for (auto& cell : rec.prices) cell = store::Real48();
  for (int m = 1; m <= o.endMonth; ++m)
    for (int d = 1; d <= 31; ++d) {
      if (m == o.endMonth && d > o.endDay) break;
      const calendar::DayCode code = calendar::CalendarCell(d, m);
      // Other days keep their empty cell and draw no random number, so the price stands still
      // across them.
      if (code < 1 || code > 5) continue;
      // A factor from exp keeps the price positive. With start 48.20, drift 0.0040, volatility
      // 0.016 and a draw of 1, it is exp(0.020) = 1.0202, which gives 49.17.
      p *= std::exp(drift + volatility * random.Normal());
      // The next day goes on from the rounded price. The lower bound matters: a price rounded to 0
      // would stay 0 for the rest of the year and read as no price.
      p = std::clamp(std::round(p * unit) / unit, 0.01, 9999999.99);
      rec.Price(d, m) = store::Real48(p);
    }
}

std::string NameOf(int i) {
  if (i < static_cast<int>(kStocks.size())) return platform::Utf8ToCp437(kStocks[static_cast<std::size_t>(i)].name);
  const int k = i - static_cast<int>(kStocks.size());
  // k counts like mixed digits, first syllable fastest: k = 0 is "Altmann Stahl 1", k = 1
  // "Bergmann Stahl 1", k = 16 "Alttal Stahl 1" and k = 1024 "Altmann Stahl 2".
  std::string name = platform::Utf8ToCp437(std::string(kFirst[static_cast<std::size_t>(k % 16)]) +
                                           std::string(kSecond[static_cast<std::size_t>(k / 16 % 8)]) + " " +
                                           std::string(kTrade[static_cast<std::size_t>(k / 128 % 8)]));
  return name + " " + std::to_string(k / 1024 + 1);
}

}  // namespace

std::optional<std::string> WriteDemoExchange(const std::string& dir, const DemoOptions& o) {
  if (o.count < 1 || o.count > store::kMaxStockIndex + 1) return "1 bis 10001 Aktien";
  if (o.year < 1900 || o.year > 2899) return "Jahre 1900 bis 2899";
  const std::string fileName = o.name + "." + store::YearExtension(o.year);
  const std::string target = dir + fileName;
  // Tested before any shared state changes, so a refusal leaves the current exchange as it was.
  if (!o.replace && dos::Exists(target)) return platform::Cp437ToUtf8(target) + " gibt es schon";

  calendar::CurrentYear = static_cast<std::uint16_t>(o.year);
  // SeekTradingDay below and CalendarCell in Walk work on this calendar, so it has to be built
  // first.
  calendar::BuildCalendar(o.year);
  calendar::DayMonth end{static_cast<std::int16_t>(o.endDay), static_cast<std::int16_t>(o.endMonth)};
  calendar::HolidayMode = calendar::kModeNormal;
  calendar::SeekTradingDay(end, false);

  store::ExchangeState& x = store::Exchange;
  x.path = dir;
  x.fileName = fileName;
  store::IndexClear();
  // The records go to a .SIC file first and take the target's name only after Finish succeeds, so
  // a write error leaves an existing exchange file alone.
  const std::string copyPath = dir + o.name + ".SIC";
  store::RecordCopy copy(copyPath);
  Random random(o.seed);
  store::StockRecord rec;
  for (int i = 0; i < o.count; ++i) {
    const bool known = i < static_cast<int>(kStocks.size());
    const DemoStock s = known ? kStocks[static_cast<std::size_t>(i)]
                              : DemoStock{"", 1, 5.0 + 295.0 * random.Uniform(), 0.008 + 0.012 * random.Uniform()};
    rec = store::StockRecord{};
    rec.SetName(NameOf(i));
    rec.kind = s.kind;
    // Serves both as index into kDrift and as TrendClass value, so the two must keep the same
    // order.
    const int wanted = i % 5;
    const bool currency = store::IsCurrencyKind(s.kind);
    if (known) {
      // The first stocks show the five trend words in turn: walks are drawn until the
      // rating on the end date gives the word the stock stands for.
      analysis::AnalysisEndDate = end;
      // When no walk gets the wanted rating in 400 attempts, the last one drawn is kept.
      for (int attempt = 0; attempt < 400; ++attempt) {
        Walk(rec, s.start, kDrift[static_cast<std::size_t>(wanted)], s.volatility, currency, random, o);
        analysis::ComputeStatistics(rec);
        if (analysis::RateTrend(rec) == static_cast<analysis::TrendClass>(wanted)) break;
      }
    } else {
      // Further stocks take a single walk at half the drift and are not rated, which keeps large
      // counts quick.
      Walk(rec, s.start, kDrift[static_cast<std::size_t>(wanted)] * 0.5, s.volatility, currency, random, o);
    }
    copy.Add(rec);
    // The index stores i, the record's position in the order of the Add calls.
    if (store::IndexInsert(rec, i)) return "zwei Aktien heißen " + platform::Cp437ToUtf8(rec.Name());
  }
  if (int rc = copy.Finish(); rc != dos::kOk) {
    copy.Discard();
    return platform::Cp437ToUtf8(copyPath) + ": Schreibfehler (DOS-Fehler " + std::to_string(rc) + ")";
  }
  if (int rc = dos::Rename(copyPath, target, true); rc != dos::kOk) {
    copy.Discard();
    return platform::Cp437ToUtf8(target) + ": kann nicht angelegt werden (DOS-Fehler " + std::to_string(rc) + ")";
  }
  // The last index, not the count: 30 stocks give 29.
  x.lastStock = static_cast<std::int16_t>(o.count - 1);
  if (store::WriteIndexFile(dir, fileName) != store::IndexSaved::kSaved) return "kein Platz für " + store::IndexFileName(fileName);
  return std::nullopt;
}

}  // namespace kurvan::csv
