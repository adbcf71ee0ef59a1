// The exchange commands on the largest exchange (10001 stocks, 22.5 MB), each timed
// against `cat` of the same bytes in the same run:
//   index build    the name index read from the exchange file (every record)
//   index save     NAME.HSH written (10001 entries of 28 bytes)
//   index load     NAME.HSH read back
//   sort           the stocks in alphabetical order: copy, rename, index rebuilt, reopened
//   new year       the next year's file: every record read, names and kinds written
//   delete one     one stock picked and deleted: copy without it, rename, rebuild, reopen
// Each operation runs several times; the best and the median wall time are shown with
// their ratio to `cat FILE > /dev/null` and to `cat FILE > COPY`.
// Usage: bench_exchange_bench [runs] [directory]   (default 5 runs in $TMPDIR or /tmp)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/services/config.h"
#include "bench_machine.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "help/help.h"
#include "platform/console.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/vectors.h"
#include "platform/video.h"
#include "platform/xms.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/screens/exchanges.h"
#include "store/extended_memory.h"
#include "store/screens/maintenance.h"
#include "store/nameindex.h"
#include "store/screens/indexnotices.h"
#include "store/record_cache.h"
#include "tui/entry.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace {

using namespace kurvan;
using Clock = std::chrono::steady_clock;

// Keys for the dialogs of the commands, taken in order.
class ScriptedKeys : public platform::Console {
 public:
  std::deque<platform::KeyCode> keys;
  void Present(const platform::VideoState&) override {}
  bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
    if (keys.empty()) {
      if (timeoutMs == 0) return false;
      std::fprintf(stderr, "bench: a dialog asked for more keys than scripted\n");
      for (int row = 1; row <= 25; ++row) {
        std::string text;
        for (int c = 1; c <= 80; ++c) text.push_back(static_cast<char>(kurvan::tui::ScreenCells()[((row - 1) * 80 + c - 1) * 2]));
        std::fprintf(stderr, "%s\n", text.c_str());
      }
      std::exit(2);
    }
    key = keys.front();
    keys.pop_front();
    return true;
  }
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}
};

constexpr platform::KeyCode kEnter = 0x1C0D, kEsc = 0x011B, kJ = 0x246A;

ScriptedKeys g_keys;
std::string g_dir;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figure {
  std::string name;
  double best = 0, median = 0;
};

Figure Time(const std::string& name, int runs, const std::function<void()>& prepare,
            const std::function<void()>& op) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = Clock::now();
    op();
    t.push_back(Ms(Clock::now() - start));
  }
  std::sort(t.begin(), t.end());
  return {name, t.front(), t[t.size() / 2]};
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench: '%s' failed\n", command.c_str());
}

void WriteLargestExchange(const std::string& file) {
  std::vector<std::uint8_t> bytes((store::kMaxStockIndex + 1) * store::kRecordSize);
  for (int i = 0; i <= store::kMaxStockIndex; ++i) {
    store::StockRecord r;
    // Names in no particular order, so that sorting moves every record.
    r.SetName("AKTIE " + std::to_string((i * 7919) % 10007));
    r.kind = static_cast<std::uint16_t>(1 + i % 9);
    for (int d = 1; d <= 28; ++d)
      for (int m = 1; m <= 12; ++m) r.Price(d, m) = store::Real48(100.0 + i + d * 0.01);
    store::EncodeRecord(r, bytes.data() + static_cast<std::size_t>(i) * store::kRecordSize);
  }
  std::FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void StartMachine() {
  bench::StartBenchMachine(g_keys);
  calendar::InitToday();
}

// The exchange as "Laden" leaves it.
void Load(const std::string& fileName) {
  store::CloseExchange(store::Exchange.loaded);
  store::Exchange.path = g_dir + "/";
  store::Exchange.fileName = fileName;
  calendar::CurrentYear = store::YearOfFileName(fileName, calendar::CurrentYear);
  store::IndexClear();
  store::IndexLoad();
  store::OpenExchange();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = argc > 2 ? argv[2] : (tmp ? tmp : "/tmp");
  g_dir = base + "/kurvan_exchange_bench";
  std::filesystem::remove_all(g_dir);
  std::filesystem::create_directories(g_dir);
  std::filesystem::current_path(g_dir);
  StartMachine();

  const std::string name = "GROSS.024";
  const std::string file = g_dir + "/" + name;
  const std::string index = g_dir + "/GROSS.HSH";
  WriteLargestExchange(file);
  std::printf("exchange: %d stocks, %ju bytes; index file %d bytes\n", store::kMaxStockIndex + 1,
              static_cast<std::uintmax_t>(std::filesystem::file_size(file)),
              (store::kMaxStockIndex + 1) * store::kIndexRecordSize);

  std::vector<Figure> figures;
  auto nothing = [] {};
  const Figure catNull = Time("cat > /dev/null", runs, nothing, [&] { Shell("cat '" + file + "' > /dev/null"); });
  const Figure catCopy = Time("cat > copy", runs, [&] { std::filesystem::remove(g_dir + "/CAT.CPY"); },
                              [&] { Shell("cat '" + file + "' > '" + g_dir + "/CAT.CPY'"); });
  std::filesystem::remove(g_dir + "/CAT.CPY");

  Load(name);
  figures.push_back(Time("index build", runs, [] { store::IndexClear(); }, [] { store::IndexBuild(); }));
  figures.push_back(Time("index save", runs, nothing, [&] { store::IndexSave(store::Exchange.path, name); }));
  figures.push_back(Time("index load", runs, [] { store::IndexClear(); }, [] { store::IndexLoad(); }));
  if (store::IndexCount() != store::kMaxStockIndex + 1) std::fprintf(stderr, "bench: index incomplete\n");

  figures.push_back(Time("sort", runs, [&] { Load(name); }, [] { store::SortStocks(); }));

  const std::string nextYear = std::to_string(calendar::CurrentYear + 1);
  figures.push_back(Time(
      "new year", runs,
      [&] {
        Load(name);
        std::filesystem::remove(g_dir + "/GROSS." + store::YearExtension(calendar::CurrentYear + 1));
        for (char c : nextYear) g_keys.keys.push_back(static_cast<platform::KeyCode>(((c == '0' ? 0x0B : 0x02 + c - '1') << 8) | c));
        g_keys.keys.push_back(kEnter);
      },
      [] { store::NewYear(); }));

  figures.push_back(Time(
      "delete one", runs,
      [&] {
        Load(name);
        g_keys.keys.insert(g_keys.keys.end(), {kEnter, kJ, kEsc});
      },
      [] { store::DeleteStocks(); }));
  store::CloseExchange(store::Exchange.loaded);

  std::printf("%-16s %9s %9s\n", "", "best ms", "median ms");
  std::printf("%-16s %9.2f %9.2f\n", catNull.name.c_str(), catNull.best, catNull.median);
  std::printf("%-16s %9.2f %9.2f\n", catCopy.name.c_str(), catCopy.best, catCopy.median);
  std::printf("%-16s %9s %9s %14s %14s\n", "", "best ms", "median ms", "x cat>null", "x cat>copy");
  for (const Figure& f : figures)
    std::printf("%-16s %9.2f %9.2f %14.2f %14.2f\n", f.name.c_str(), f.best, f.median, f.median / catNull.median,
                f.median / catCopy.median);
  std::filesystem::current_path(base);
  std::filesystem::remove_all(g_dir);
  return 0;
}
