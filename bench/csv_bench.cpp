// kurvan-csv's two directions on large inputs, each against plain work on the same
// bytes in this process (read() and write(), what `cat` does) in the same repetition:
//   import   a 20-year daily price file of one stock (German bank dialect) into the
//            demo exchange (30 stocks) and into the largest exchange (10001 stocks);
//            reference: the file, the exchange and its index read, the exchange written
//            as a new file and the index (one entry longer) too
//   export   all 10001 stocks of the largest exchange, every price of a whole year;
//            reference: the exchange read, the same output written
// The exchange and its index are restored before every repetition; the goal is at most 3.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "csv/demo.h"
#include "csv/export.h"
#include "csv/import.h"
#include "platform/exitchain.h"
#include "platform/memory.h"
#include "store/exchange_file.h"
#include "store/nameindex.h"

namespace {

using namespace kurvan;
namespace fs = std::filesystem;

// Twenty years of trading days, newest first, as a German bank writes them.
std::string TwentyYears() {
  std::string out = "Datum;Er\xF6" "ffnung;Hoch;Tief;Schlu\xDF" "kurs;Volumen\r\n";
  double p = 40.0;
  std::vector<std::string> rows;
  for (int y = 2005; y <= 2024; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 28; ++d) {
        if ((d + m + y) % 7 < 2) continue;  // about five days a week
        p = std::max(1.0, p * (1.0 + ((d * 7919 + m * 31 + y) % 200 - 99) / 10000.0));
        char row[128];
        const auto cents = static_cast<long>(p * 100);
        std::snprintf(row, sizeof row, "%02d.%02d.%04d;%ld,%02ld;%ld,%02ld;%ld,%02ld;%ld,%02ld;%d\r\n", d, m, y,
                      cents / 100, cents % 100, cents / 100 + 1, cents % 100, cents / 100 - 1 > 0 ? cents / 100 - 1 : 0,
                      cents % 100, cents / 100, cents % 100, 1000 + d * m);
        rows.emplace_back(row);
      }
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) out += *it;
  return out;
}

}  // namespace

int main() {
  const int reps = bench::Repetitions();
  const std::string dir = bench::WorkDirectory("csv") + "/";
  platform::InitHeap(64u << 20);
  store::InitNameIndex();

  csv::DemoOptions demo;
  demo.year = 2024;
  if (csv::WriteDemoExchange(dir, demo)) return 1;
  csv::DemoOptions large = demo;
  large.name = "GROSS";
  large.count = store::kMaxStockIndex + 1;
  if (csv::WriteDemoExchange(dir, large)) return 1;
  const std::string csvPath = dir + "zwanzig.csv";
  const std::string twenty = TwentyYears();
  bench::RestoreFile(csvPath, std::vector<std::uint8_t>(twenty.begin(), twenty.end()));
  const std::string csvSize = std::to_string(twenty.size() / 1024) + " KB";

  bool failed = false;
  for (const std::string name : {"DEMO", "GROSS"}) {
    const std::string stock = name == "DEMO" ? "Zwanzig Jahre AG" : "Altmann Stahl AG";
    const std::string exchange = dir + name + ".024", index = dir + name + ".HSH";
    const std::vector<std::uint8_t> exchangeBytes = bench::FileBytes(exchange), indexBytes = bench::FileBytes(index);
    std::vector<std::uint8_t> longerIndex = indexBytes;
    longerIndex.resize(indexBytes.size() + 28);
    const auto restore = [&] {
      bench::RestoreFile(exchange, exchangeBytes);
      bench::RestoreFile(index, indexBytes);
      fs::remove(dir + "COPY");
      fs::remove(dir + "COPY.HSH");
    };
    const auto import = [&] {
      std::FILE* in = std::fopen(csvPath.c_str(), "rb");
      csv::PriceTable prices;
      failed |= csv::ReadPriceFile([&](char* b, std::size_t n) { return std::fread(b, 1, n, in); }, stock, 2024, {},
                                   prices)
                    .has_value();
      std::fclose(in);
      csv::ImportSummary summary;
      failed |= csv::StorePrices(exchange, stock, prices, {}, summary).has_value();
    };
    const auto reference = [&] {
      bench::ReadAll(csvPath);
      bench::ReadAll(index);
      bench::ReadAndWrite(exchange, dir + "COPY");
      bench::WriteFileBytes(dir + "COPY.HSH", longerIndex);
    };
    bench::Row("csv import 20 years into " + name, csvSize + ", " + std::to_string(exchangeBytes.size() / 1024) + " KB",
               bench::Interleaved(reps, restore, import, reference), "read+write", "3");
    // The floor of any import that replaces the exchange and its index as safely: the
    // reference's work, then both new files renamed over the old ones; no tokenizing.
    const auto replaceOnly = [&] {
      reference();
      fs::rename(dir + "COPY", exchange);
      fs::rename(dir + "COPY.HSH", index);
    };
    bench::Row("  its replace alone, no parsing", std::to_string(exchangeBytes.size() / 1024) + " KB",
               bench::Interleaved(reps, restore, replaceOnly, reference), "read+write");
    restore();
  }

  const std::string exchange = dir + "GROSS.024", out = dir + "export.csv";
  const auto exportAll = [&] {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    failed |= csv::ExportPrices(exchange, {}, {}, [&](std::string_view b) {
                return std::fwrite(b.data(), 1, b.size(), f) == b.size();
              }).has_value();
    std::fclose(f);
  };
  exportAll();
  const std::vector<std::uint8_t> outBytes = bench::FileBytes(out);
  bench::Row("csv export all stocks", std::to_string(outBytes.size() / 1024) + " KB",
             bench::Interleaved(
                 reps, [&] {
                   fs::remove(out);
                   fs::remove(dir + "COPY");
                 }, exportAll,
                 [&] {
                   bench::ReadAll(exchange);
                   bench::WriteFileBytes(dir + "COPY", outBytes);
                 }),
             "read+write", "3");
  if (failed) std::fprintf(stderr, "bench: an import or the export failed\n");
  fs::remove_all(dir);
  platform::ClearExitChain();
  return failed ? 1 : 0;
}
