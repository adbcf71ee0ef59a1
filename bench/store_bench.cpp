// The data core on the largest exchange: 10001 stocks with a price on every trading day
// of 2024 (22.5 MB). Measured side by side with reading the same file once:
//   Cat                    `cat FILE > /dev/null` (a process, as a user would)
//   ReadFileOnce           the same in-process: read() in 128 KB blocks
//   CacheRead/b            ReadStock of every stock once, backing b (0 HEAP, 1 EMS, 2 XMS)
//   CacheReadWrite/b       ReadStock and WriteStock of every stock once, then CloseExchange
//   RateAll                ReadStock, ComputeStatistics and RateTrend for every stock
// At the end the ratios to Cat (and to ReadFileOnce) are printed.
// Goals: a pass through the cache at most 3 x Cat; rating every stock at most 10 x Cat.
//
//   cmake -S . -B build-bench -DKURVAN_BENCH=ON -DKURVAN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_store_bench && build-bench/bench/bench_store_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/stats.h"
#include "calendar/calendar.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/vectors.h"
#include "platform/xms.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/extended_memory.h"
#include "store/record_cache.h"

using namespace kurvan;

namespace {

constexpr int kStocks = 10001;
constexpr int kYear = 2024;

const std::string& ExchangePath() {
  static const std::string path = [] {
    const std::string dir = (std::filesystem::temp_directory_path() / "kurvan_bench").string();
    std::filesystem::create_directories(dir);
    const std::string file = dir + "/GROSS.024";
    calendar::BuildCalendar(kYear);
    std::mt19937 rng(2024);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kStocks) * store::kRecordSize);
    for (int n = 0; n < kStocks; ++n) {
      store::StockRecord r;
      r.SetName("AKTIE " + std::to_string(n));
      r.kind = static_cast<std::uint16_t>(1 + n % 9);
      double price = 10.0 + static_cast<double>(rng() % 100000) / 100.0;
      for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
          if (calendar::CalendarCell(d, m) >= 1 && calendar::CalendarCell(d, m) <= 5) {
            price *= 1.0 + (static_cast<double>(rng() % 2001) - 1000.0) / 50000.0;
            r.Price(d, m) = store::Real48(std::round(price * 100.0) / 100.0);
          }
      store::EncodeRecord(r, bytes.data() + static_cast<std::size_t>(n) * store::kRecordSize);
    }
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return file;
  }();
  return path;
}

// A fresh machine and a cache with the given backing.
void StartCache(int backing) {
  platform::ClearExitChain();
  platform::InitHeap();
  platform::ResetVectors();
  platform::ResetMachine();
  platform::InitXmsArena(backing == 2 ? platform::kDefaultXmsKB : 0);
  platform::InitEmsDriver(backing == 1 ? 8 : platform::kEmsNone);
  platform::SetProgramArgs(backing == 0 ? std::vector<std::string>{"HEAP"} : std::vector<std::string>{});
  store::InitExtendedMemory();
  store::InitRecordCache();
  if (store::RecordCacheStatus().backing != backing) std::abort();
  calendar::CurrentYear = kYear;
  calendar::BuildCalendar(kYear);
}

void OpenExchange() {
  if (store::OpenExchangeFile(store::Exchange.file, ExchangePath()) != 0) std::abort();
  store::Exchange.loaded = true;
}

void BM_Cat(benchmark::State& state) {
  const std::string cmd = "cat '" + ExchangePath() + "' > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
  state.SetBytesProcessed(state.iterations() * kStocks * static_cast<std::int64_t>(store::kRecordSize));
}

void BM_ReadFileOnce(benchmark::State& state) {
  std::vector<char> buf(128 * 1024);
  for (auto _ : state) {
    const int fd = ::open(ExchangePath().c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t k; (k = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::size_t>(k);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * kStocks * static_cast<std::int64_t>(store::kRecordSize));
}

void BM_CacheRead(benchmark::State& state) {
  StartCache(static_cast<int>(state.range(0)));
  store::StockRecord r;
  for (auto _ : state) {
    OpenExchange();
    for (int n = 0; n < kStocks; ++n) store::ReadStock(r, n);
    store::CloseExchange(store::Exchange.loaded);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * kStocks * static_cast<std::int64_t>(store::kRecordSize));
}

void BM_CacheReadWrite(benchmark::State& state) {
  StartCache(static_cast<int>(state.range(0)));
  store::StockRecord r;
  for (auto _ : state) {
    OpenExchange();
    for (int n = 0; n < kStocks; ++n) {
      store::ReadStock(r, n);
      store::WriteStock(r, n);
    }
    store::CloseExchange(store::Exchange.loaded);
  }
  state.SetBytesProcessed(state.iterations() * kStocks * static_cast<std::int64_t>(store::kRecordSize));
}

void BM_RateAll(benchmark::State& state) {
  StartCache(2);
  analysis::InitAnalysis();
  analysis::AnalysisEndDate = calendar::DayMonth{31, 12};
  int rising = 0;
  for (auto _ : state) {
    OpenExchange();
    for (int n = 0; n < kStocks; ++n) {
      store::ReadStock(store::Exchange.record, n);
      analysis::ComputeStatistics();
      rising += analysis::RateTrend() == analysis::kRising;
    }
    store::CloseExchange(store::Exchange.loaded);
  }
  benchmark::DoNotOptimize(rising);
  state.SetItemsProcessed(state.iterations() * kStocks);
}

// The statistics alone, on 64 records in memory, 10001 times (no file, no cache): not a
// goal of its own, it shows what RateAll spends outside the cache.
void BM_StatsOnly(benchmark::State& state) {
  StartCache(2);
  OpenExchange();
  std::vector<store::StockRecord> records(64);
  for (int k = 0; k < 64; ++k) store::ReadStock(records[static_cast<std::size_t>(k)], k * 150);
  store::CloseExchange(store::Exchange.loaded);
  analysis::AnalysisEndDate = calendar::DayMonth{31, 12};
  int rising = 0;
  for (auto _ : state) {
    for (int n = 0; n < kStocks; ++n) {
      const store::StockRecord& r = records[static_cast<std::size_t>(n % 64)];
      analysis::ComputeStatistics(r);
      rising += analysis::RateTrend(r) == analysis::kRising;
    }
  }
  benchmark::DoNotOptimize(rising);
  state.SetItemsProcessed(state.iterations() * kStocks);
}

// Each measured in 5 repetitions of at least 0.5 s; the ratios use the fastest.
#define KURVAN_TIMED(b) b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(5)
KURVAN_TIMED(BENCHMARK(BM_Cat));
KURVAN_TIMED(BENCHMARK(BM_ReadFileOnce));
KURVAN_TIMED(BENCHMARK(BM_CacheRead)->Arg(0)->Arg(1)->Arg(2));
KURVAN_TIMED(BENCHMARK(BM_CacheReadWrite)->Arg(0)->Arg(1)->Arg(2));
KURVAN_TIMED(BENCHMARK(BM_StatsOnly));
KURVAN_TIMED(BENCHMARK(BM_RateAll));

// Prints the runs as usual and, at the end, each run's time as a multiple of Cat's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        // The fastest repetition: the machine's other load only ever adds time.
        const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
        const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
        auto it = seconds_.find(name);
        if (it == seconds_.end() || t < it->second) seconds_[name] = t;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto cat = seconds_.find("BM_Cat");
    const auto once = seconds_.find("BM_ReadFileOnce");
    if (cat == seconds_.end()) return;
    const double onceSeconds = once == seconds_.end() ? 0.0 : once->second;
    std::printf("\nFastest repetition of each, and its ratio to cat (goal: a cache pass <= 3 x cat,\n"
                "rating every stock <= 10 x cat)\n");
    std::printf("%-24s %10s %10s %12s\n", "benchmark", "ms", "x cat", "x read once");
    for (const auto& [name, s] : seconds_)
      std::printf("%-24s %10.2f %10.2f %12.2f\n", name.c_str(), s * 1e3, s / cat->second,
                  onceSeconds > 0 ? s / onceSeconds : 0.0);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ExchangePath();  // generate the file first, outside every measurement
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove(ExchangePath(), ec);
  return 0;
}
