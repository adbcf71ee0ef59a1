// The data core on exchanges of 100, 1000 and 10001 stocks with a price on every trading
// day of 2024, each operation beside its reference in the same repetition:
//   cache read         ReadStock of every stock, then CloseExchange
//                      reference: read() of the exchange file
//   cache read+write   ReadStock and WriteStock of every stock, then CloseExchange
//                      reference: read() of the file and write() of the same bytes in place
//   statistics + rating  ReadStock, ComputeStatistics and RateTrend for every stock
//                      reference: read() of the file and every price converted to double
//   rate all (rating alone)  the same with RateStock instead of the whole statistics
// The cache passes run with the record cache in extended memory (the default); at
// 10001 stocks also on the heap and in expanded memory.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "analysis/stats.h"
#include "bench_support.h"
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
#include "store/real48.h"
#include "store/record_cache.h"

using namespace kurvan;

namespace {

constexpr int kYear = 2024;
enum Backing { kHeap = 0, kEms = 1, kXms = 2 };
const char* const kBackingName[] = {"heap", "EMS", "XMS"};

// A fresh machine and a cache with the given backing.
void StartCache(int backing) {
  platform::ClearExitChain();
  platform::InitHeap();
  platform::ResetVectors();
  platform::ResetMachine();
  platform::InitXmsArena(backing == kXms ? platform::kDefaultXmsKB : 0);
  platform::InitEmsDriver(backing == kEms ? 8 : platform::kEmsNone);
  platform::SetProgramArgs(backing == kHeap ? std::vector<std::string>{"HEAP"} : std::vector<std::string>{});
  store::InitExtendedMemory();
  store::InitRecordCache();
  if (store::RecordCacheStatus().backing != backing) std::abort();
  calendar::CurrentYear = kYear;
  calendar::BuildCalendar(kYear);
}

void OpenExchange(const std::string& path) {
  if (store::OpenExchangeFile(store::Exchange.file, path) != 0) std::abort();
  store::Exchange.loaded = true;
}

// read() of the file, every byte written back to where it was read from.
void RewriteInPlace(const std::string& path) {
  static std::vector<char> buf(128 * 1024);
  const int fd = ::open(path.c_str(), O_RDWR);
  off_t at = 0;
  for (ssize_t k; (k = ::pread(fd, buf.data(), buf.size(), at)) > 0; at += k)
    if (::pwrite(fd, buf.data(), static_cast<std::size_t>(k), at) != k) break;
  ::close(fd);
}

// read() of the file and every price of every record converted to double: what any
// judgement of every stock has to do at least.
double ReadAndConvertPrices(const std::string& path) {
  static std::vector<std::uint8_t> buf(56 * store::kRecordSize);
  const int fd = ::open(path.c_str(), O_RDONLY);
  double sum = 0;
  for (ssize_t k; (k = ::read(fd, buf.data(), buf.size())) > 0;) {
    for (std::size_t r = 0; r + store::kRecordSize <= static_cast<std::size_t>(k); r += store::kRecordSize) {
      const std::uint8_t* prices = buf.data() + r + store::kPricesOffset;
      for (int i = 0; i < 372; ++i) sum += store::Real48::FromBytes(prices + i * store::Real48::kSize).ToDouble();
    }
  }
  ::close(fd);
  return sum;
}

volatile double g_sink;

void CacheRead(const std::string& path, int stocks) {
  store::StockRecord r;
  OpenExchange(path);
  for (int n = 0; n < stocks; ++n) store::ReadStock(r, n);
  store::CloseExchange(store::Exchange.loaded);
  g_sink = r.kind;
}

void CacheReadWrite(const std::string& path, int stocks) {
  store::StockRecord r;
  OpenExchange(path);
  for (int n = 0; n < stocks; ++n) {
    store::ReadStock(r, n);
    store::WriteStock(r, n);
  }
  store::CloseExchange(store::Exchange.loaded);
}

// The same with the rating alone, as a screen that shows only the trend can have it.
void RateAllAlone(const std::string& path, int stocks) {
  int rising = 0;
  OpenExchange(path);
  for (int n = 0; n < stocks; ++n) {
    store::ReadStock(store::Exchange.record, n);
    rising += analysis::RateStock(store::Exchange.record).trend == analysis::kRising;
  }
  store::CloseExchange(store::Exchange.loaded);
  g_sink = rising;
}

void RateAll(const std::string& path, int stocks) {
  int rising = 0;
  OpenExchange(path);
  for (int n = 0; n < stocks; ++n) {
    store::ReadStock(store::Exchange.record, n);
    analysis::ComputeStatistics();
    rising += analysis::RateTrend() == analysis::kRising;
  }
  store::CloseExchange(store::Exchange.loaded);
  g_sink = rising;
}

}  // namespace

int main() {
  const int reps = bench::Repetitions();
  const std::string dir = bench::WorkDirectory("store");
  const std::string path = dir + "/GROSS.024";
  for (int stocks : bench::ExchangeSizes()) {
    const std::vector<std::uint8_t> bytes = bench::ExchangeBytes(stocks, kYear);
    const std::string size = std::to_string(stocks);
    auto restore = [&] { bench::RestoreFile(path, bytes); };
    bench::RestoreFile(path, bytes);

    for (int backing : {kXms, kHeap, kEms}) {
      if (backing != kXms && stocks != store::kMaxStockIndex + 1) continue;
      StartCache(backing);
      const std::string where = backing == kXms ? "" : std::string(" (") + kBackingName[backing] + ")";
      bench::Row("cache read" + where, size,
                 bench::Interleaved(reps, restore, [&] { CacheRead(path, stocks); }, [&] { bench::ReadAll(path); }),
                 "read()", "3");
      bench::Row("cache read+write" + where, size,
                 bench::Interleaved(reps, restore, [&] { CacheReadWrite(path, stocks); }, [&] { RewriteInPlace(path); }),
                 "read()+write() in place", "3");
    }

    StartCache(kXms);
    analysis::InitAnalysis();
    analysis::AnalysisEndDate = calendar::DayMonth{31, 12};
    // Every statistic and the rating, as the one-stock analysis and its info window need
    // them; the goal is the rating's, which the all-stocks list needs.
    bench::Row("statistics + rating", size,
               bench::Interleaved(reps, restore, [&] { RateAll(path, stocks); },
                                  [&] { g_sink = ReadAndConvertPrices(path); }),
               "read()+prices to double");
    bench::Row("rate all (rating alone)", size,
               bench::Interleaved(reps, restore, [&] { RateAllAlone(path, stocks); },
                                  [&] { g_sink = ReadAndConvertPrices(path); }),
               "read()+prices to double", "3");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
