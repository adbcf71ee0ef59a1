// kurvan-csv's two directions on large inputs, each timed against reading and writing
// the same bytes in this process (what `cat` does) in the same repetition:
//   import   a 20-year daily price file of one stock (German bank dialect) into the
//            demo exchange (30 stocks) and into the largest exchange (10001 stocks):
//            the file read, the exchange read and written as a copy, the index written
//   export   all 10001 stocks of the largest exchange, every price of a whole year
// The exchange is put back before every repetition. Medians of the repetitions are
// reported with their ratio to the reference; the goal is at most 3.
// Usage: bench_csv_bench [runs] [directory]   (default 7 runs in $TMPDIR or /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "csv/demo.h"
#include "csv/export.h"
#include "csv/import.h"
#include "platform/exitchain.h"
#include "platform/memory.h"
#include "store/exchange_file.h"
#include "store/nameindex.h"

namespace {

using namespace kurvan;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string ReadFile(const std::string& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::fprintf(stderr, "bench: cannot read %s\n", path.c_str());
  if (f) std::fclose(f);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
  if (f) std::fclose(f);
}

// Medians of op's wall and processor times in ms, prepare running untimed before each.
// On a machine shared with other work the processor time is the steadier figure.
struct Times {
  double wall = 0, cpu = 0;
};
Times Median(int runs, const std::function<void()>& prepare, const std::function<void()>& op) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = Clock::now();
    const std::clock_t startCpu = std::clock();
    op();
    cpu.push_back(1000.0 * static_cast<double>(std::clock() - startCpu) / CLOCKS_PER_SEC);
    wall.push_back(Ms(Clock::now() - start));
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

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

void Report(const char* what, Times op, Times reference) {
  std::printf("%-32s %8.2f %8.2f %6.2f   %8.2f %8.2f %6.2f\n", what, op.wall, reference.wall, op.wall / reference.wall,
              op.cpu, reference.cpu, reference.cpu > 0 ? op.cpu / reference.cpu : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(argc > 2 ? argv[2] : (tmp ? tmp : "/tmp")) + "/kurvan_csv_bench/";
  fs::remove_all(dir);
  fs::create_directories(dir);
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
  WriteFile(csvPath, TwentyYears());

  std::printf("price file: %ju bytes; exchanges: DEMO.024 %ju bytes, GROSS.024 %ju bytes\n",
              static_cast<std::uintmax_t>(fs::file_size(csvPath)), static_cast<std::uintmax_t>(fs::file_size(dir + "DEMO.024")),
              static_cast<std::uintmax_t>(fs::file_size(dir + "GROSS.024")));
  std::printf("%-32s %26s   %26s\n", "", "wall ms (median)", "processor ms (median)");
  std::printf("%-32s %8s %8s %6s   %8s %8s %6s\n", "", "kurvan", "cat", "ratio", "kurvan", "cat", "ratio");

  for (const std::string name : {"DEMO", "GROSS"}) {
    const std::string stock = name == "DEMO" ? "Zwanzig Jahre AG" : "Altmann Stahl AG";
    const std::string exchange = dir + name + ".024", index = dir + name + ".HSH";
    const std::string exchangeBytes = ReadFile(exchange), indexBytes = ReadFile(index);
    const auto restore = [&] {
      WriteFile(exchange, exchangeBytes);
      WriteFile(index, indexBytes);
      fs::remove(dir + "COPY");
    };
    // Reference: the price file and the exchange read, a copy and the index written.
    const Times reference = Median(runs, restore, [&] {
      ReadFile(csvPath);
      const std::string bytes = ReadFile(exchange);
      WriteFile(dir + "COPY", bytes);
      WriteFile(dir + "COPY.HSH", indexBytes + std::string(28, '\0'));
    });
    bool failed = false;
    const Times import = Median(runs, restore, [&] {
      std::FILE* in = std::fopen(csvPath.c_str(), "rb");
      csv::PriceTable prices;
      failed |= csv::ReadPriceFile([&](char* b, std::size_t n) { return std::fread(b, 1, n, in); }, stock,
                                   2024, {}, prices)
                    .has_value();
      std::fclose(in);
      csv::ImportSummary summary;
      failed |= csv::StorePrices(exchange, stock, prices, {}, summary).has_value();
    });
    if (failed) std::fprintf(stderr, "bench: the import failed\n");
    Report(("import 20 years into " + name).c_str(), import, reference);
    restore();
  }

  const std::string exchange = dir + "GROSS.024", out = dir + "export.csv";
  std::size_t outBytes = 0;
  const Times exportTime = Median(runs, [&] { fs::remove(out); }, [&] {
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (csv::ExportPrices(exchange, {}, {}, [&](std::string_view b) { return std::fwrite(b.data(), 1, b.size(), f) == b.size(); }))
      std::fprintf(stderr, "bench: the export failed\n");
    std::fclose(f);
  });
  outBytes = fs::file_size(out);
  const std::string outText = ReadFile(out);
  const Times exportReference = Median(runs, [&] { fs::remove(dir + "COPY"); }, [&] {
    ReadFile(exchange);
    WriteFile(dir + "COPY", outText);
  });
  Report("export all 10001 stocks", exportTime, exportReference);
  std::printf("export: %zu bytes\n", outBytes);
  fs::remove_all(dir);
  platform::ClearExitChain();
  return 0;
}
