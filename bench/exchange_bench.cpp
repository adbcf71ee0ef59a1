// The exchange commands on exchanges of 100, 1000 and 10001 stocks (10001: 22.5 MB), each
// beside its reference in the same repetition:
//   index build    the name index read from the exchange file    reference: read() of the file
//   index save     NAME.HSH written                               reference: write() of its bytes
//   index load     NAME.HSH read back                             reference: read() of it
//   sort           the stocks in alphabetical order: copy, rename, index rebuilt, reopened
//   delete one     one stock picked and deleted: copy without it, rename, index, reopened
//   new year       the next year's file: every record read, names and kinds written
//                  reference of these three: read() of the exchange file and write() of the
//                  same bytes to a new file; `cp` of it as a process in an extra column
// Before every repetition the exchange file and its index are put back as they were and
// the exchange is loaded as "Laden" leaves it (untimed).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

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

void StartMachine() {
  bench::StartBenchMachine(g_keys);
  calendar::InitToday();
}

void Load(const std::string& fileName) { bench::LoadExchange(g_dir, fileName); }

// write() of the bytes to a new file.
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::exit(2);
  ::close(fd);
}

}  // namespace

int main() {
  const int reps = bench::Repetitions();
  g_dir = bench::WorkDirectory("exchange");
  std::filesystem::current_path(g_dir);
  StartMachine();
  const std::string name = "GROSS.024";
  const std::string file = g_dir + "/" + name;
  const std::string index = g_dir + "/GROSS.HSH";
  const std::string copy = g_dir + "/REF.CPY";

  for (int stocks : bench::ExchangeSizes()) {
    const std::string size = std::to_string(stocks);
    const std::vector<std::uint8_t> bytes = bench::ExchangeBytes(stocks);
    bench::RestoreFile(file, bytes);
    std::filesystem::remove(index);
    Load(name);  // builds the index
    store::IndexSave(store::Exchange.path, name);
    const std::vector<std::uint8_t> indexBytes = bench::FileBytes(index);
    if (store::IndexCount() != stocks) std::fprintf(stderr, "bench: index incomplete\n");

    // Everything as it was, and the exchange loaded.
    auto restore = [&] {
      bench::RestoreFile(file, bytes);
      bench::RestoreFile(index, indexBytes);
      std::filesystem::remove(copy);
      std::filesystem::remove(g_dir + "/GROSS." + store::YearExtension(calendar::CurrentYear + 1));
      Load(name);
    };
    auto readWrite = [&] { bench::ReadAndWrite(file, copy); };
    // cp of the same file, as a process, in the same repetitions.
    auto withCp = [&](const bench::Pair& p) {
      bench::Series cp;
      for (int i = 0; i < reps; ++i) {
        restore();
        cp.Add(bench::RunProcessMs({"cp", file, copy}));
      }
      char extra[64];
      std::snprintf(extra, sizeof extra, "cp process %.2f ms: x%.2f", cp.Median(), p.op.Median() / cp.Median());
      return std::string(extra);
    };

    bench::Row("index build", size,
               bench::Interleaved(reps, restore, [] { store::IndexClear(); store::IndexBuild(); },
                                  [&] { bench::ReadAll(file); }),
               "read()");
    bench::Row("index save", size,
               bench::Interleaved(reps, restore, [&] { store::IndexSave(store::Exchange.path, name); },
                                  [&] { WriteAll(copy, indexBytes); }),
               "write()");
    bench::Row("index load", size,
               bench::Interleaved(reps, restore, [] { store::IndexClear(); store::IndexLoad(); },
                                  [&] { bench::ReadAll(index); }),
               "read()");
    // The goal is set for the largest exchange; the smaller ones show how the times grow.
    const std::string goal = stocks == store::kMaxStockIndex + 1 ? "3" : "";
    {
      const bench::Pair p = bench::Interleaved(reps, restore, [] { store::SortStocks(); }, readWrite);
      bench::Row("sort", size, p, "read()+write()", goal, "ms", withCp(p));
    }
    {
      const bench::Pair p = bench::Interleaved(
          reps, restore,
          [] {
            g_keys.keys.insert(g_keys.keys.end(), {kEnter, kJ, kEsc});
            store::DeleteStocks();
          },
          readWrite);
      bench::Row("delete one", size, p, "read()+write()", goal, "ms", withCp(p));
    }
    {
      const std::string nextYear = std::to_string(calendar::CurrentYear + 1);
      const bench::Pair p = bench::Interleaved(
          reps, restore,
          [&] {
            for (char c : nextYear)
              g_keys.keys.push_back(static_cast<platform::KeyCode>(((c == '0' ? 0x0B : 0x02 + c - '1') << 8) | c));
            g_keys.keys.push_back(kEnter);
            store::NewYear();
          },
          readWrite);
      bench::Row("new year", size, p, "read()+write()", "", "ms", withCp(p));
    }
    store::CloseExchange(store::Exchange.loaded);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(g_dir);
  return 0;
}
