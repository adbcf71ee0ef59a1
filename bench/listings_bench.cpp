// Price listings on the largest exchange (10001 stocks with a price on every day of
// 2024), each repetition starting from the same exchange and no listing file:
//   all stocks to a file  "Ausgabe" / "Alle Aktien" for the whole year into a new file
//                         (about 2.5 million lines), driven by its dialogs' keys
//   write() same bytes    the same bytes written to a new file in this process, in the
//                         listing's 64 KB blocks (the reference)
//   dd same bytes         dd copying the finished listing to a new file (bs=64k)
//   one stock to screen   "Ausgabe" / "Eine Aktie " for the whole year on the screen,
//                         rendered to a terminal on /dev/null: time and bytes written
// The three writers take turns; medians (and the best) of the repetitions, ratios of the
// medians against the in-process write and dd, and the CPU time each used (user, system).
// Usage: bench_listings_bench [runs] [directory]   (default 5 runs in $TMPDIR or /tmp)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "app/services/config.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "help/help.h"
#include "listings/listing.h"
#include "listings/screens/listings.h"
#include "platform/console.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/terminal.h"
#include "platform/vectors.h"
#include "platform/video.h"
#include "platform/xms.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/extended_memory.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "store/screens/exchanges.h"
#include "store/screens/indexnotices.h"
#include "tui/entry.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace {

using namespace kurvan;
using Clock = std::chrono::steady_clock;

// Keys for the dialogs, taken in order; no key waits during the listing itself. An
// answer key is seen only by a wait for a key (the one that closes the screen's window
// must not pause the listing).
class ScriptedKeys : public platform::Console {
 public:
  std::deque<platform::KeyCode> keys;
  std::deque<bool> answers;  // beside keys; missing entries are plain keys
  platform::Console* screen = nullptr;  // where the screen goes, if anywhere
  // Where a look at the keyboard goes once the script is used up: a terminal with
  // nothing typed, so that the listing's look after every line costs what it costs in
  // the program.
  platform::Console* keyboard = nullptr;
  void Present(const platform::VideoState& v) override {
    if (screen) screen->Present(v);
  }
  bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
    if (keys.empty()) {
      if (timeoutMs == 0) return keyboard ? keyboard->ReadKey(key, 0) : false;
      std::fprintf(stderr, "bench: a dialog asked for more keys than scripted\n");
      for (int row = 1; row <= 25; ++row) {
        std::string text;
        for (int c = 1; c <= 80; ++c) text.push_back(static_cast<char>(tui::ScreenCells()[((row - 1) * 80 + c - 1) * 2]));
        std::fprintf(stderr, "%s\n", text.c_str());
      }
      std::exit(2);
    }
    const bool answer = !answers.empty() && answers.front();
    if (answer && timeoutMs == 0) return false;
    if (!answers.empty()) answers.pop_front();
    key = keys.front();
    keys.pop_front();
    return true;
  }
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}
};

ScriptedKeys g_keys;
std::string g_dir;

// Typed characters with the scan codes of their keys.
platform::KeyCode Key(char c) {
  switch (c) {
    case '.': return 0x342E;
    case '0': return 0x0B30;
    case 'b': return 0x3062;
    case 'e': return 0x1265;
    case 'L': return 0x264C;
    case 'I': return 0x1749;
    case 'S': return 0x1F53;
    case 'T': return 0x1454;
    case 'E': return 0x1245;
    default: return static_cast<platform::KeyCode>(((0x02 + c - '1') << 8) | c);  // 1-9
  }
}
void Type(const std::string& text) {
  for (char c : text) g_keys.keys.push_back(Key(c));
}
constexpr platform::KeyCode kEnter = 0x1C0D;

// CPU time of this process and its waited-for children in user mode (the program's own
// work) or in the system (copying the bytes into the file).
double CpuMs(bool user) {
  double ms = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    ::getrusage(who, &u);
    const timeval& t = user ? u.ru_utime : u.ru_stime;
    ms += t.tv_sec * 1e3 + t.tv_usec / 1e3;
  }
  return ms;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figure {
  double best = 0, median = 0;
};
Figure Summary(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return {t.front(), t[t.size() / 2]};
}

void WriteExchange(const std::string& file) {
  std::vector<std::uint8_t> bytes((store::kMaxStockIndex + 1) * store::kRecordSize);
  for (int i = 0; i <= store::kMaxStockIndex; ++i) {
    store::StockRecord r;
    r.SetName((i % 3 ? "Aktie " : "Müller Öl ") + std::to_string(i));
    r.kind = static_cast<std::uint16_t>(1 + i % 9);
    for (int d = 1; d <= 31; ++d)
      for (int m = 1; m <= 12; ++m) r.Price(d, m) = store::Real48(10.0 + i + ((d * 37 + m * 11 + i) % 200) * 0.05);
    store::EncodeRecord(r, bytes.data() + static_cast<std::size_t>(i) * store::kRecordSize);
  }
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

void StartMachine() {
  bench::StartBenchMachine(g_keys);
  calendar::InitToday();
  listings::InitListings();
}

// The exchange as "Laden" leaves it.
void Load(const std::string& fileName) {
  store::CloseExchange(store::Exchange.loaded);
  store::Exchange.path = g_dir + "/";
  store::Exchange.fileName = fileName;
  calendar::CurrentYear = store::YearOfFileName(fileName, calendar::CurrentYear);
  calendar::BuildCalendar(calendar::CurrentYear);
  store::IndexClear();
  store::IndexLoad();
  store::OpenExchange();
}

// The whole year as the period: 1 January becomes the first trading day.
void TypePeriod() {
  listings::ListingPeriod = {};
  Type("01.01");
  g_keys.keys.push_back(kEnter);
  Type("31.12");
  g_keys.keys.push_back(kEnter);
}

void WriteReference(const std::string& bytes, const std::string& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t k = ::write(fd, bytes.data() + done, std::min<std::size_t>(1 << 16, bytes.size() - done));
    if (k <= 0) break;
    done += static_cast<std::size_t>(k);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = argc > 2 ? argv[2] : (tmp ? tmp : "/tmp");
  g_dir = base + "/kurvan_listings_bench";
  std::filesystem::remove_all(g_dir);
  std::filesystem::create_directories(g_dir);
  std::filesystem::current_path(g_dir);
  StartMachine();

  const std::string name = "GROSS.024";
  WriteExchange(g_dir + "/" + name);
  const std::string listing = g_dir + "/LISTE.LST", copy = g_dir + "/COPY.LST", dd = g_dir + "/DD.LST";

  // The listing once, untimed: the bytes the references write.
  auto listAll = [&] {
    Load(name);
    std::filesystem::remove(listing);
    TypePeriod();
    g_keys.keys.push_back(Key('e'));
    Type("LISTE");
    g_keys.keys.push_back(kEnter);
    listings::ListAllStocks();
  };
  listAll();
  std::string bytes(std::filesystem::file_size(listing), '\0');
  std::ifstream(listing, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));

  // The three writers in turns, each starting after the last one's pages reached the
  // disk; wall time and the CPU time of this process (dd: of the child).
  struct Writer {
    const char* name;
    std::function<void()> run;
    std::vector<double> wall, user, system;
  };
  int silence[2];  // a keyboard nobody types on
  if (::pipe(silence) != 0) return 1;
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  platform::TerminalConsole keyboard(silence[0], devNull);
  g_keys.keyboard = &keyboard;
  const std::string ddCommand = "dd if='" + listing + "' of='" + dd + "' bs=64k 2>/dev/null";
  Writer writers[] = {
      {"all stocks to a file", listAll, {}, {}, {}},
      {"write() same bytes",
       [&] {
         std::filesystem::remove(copy);
         WriteReference(bytes, copy);
       },
       {},
       {},
       {}},
      {"dd same bytes",
       [&] {
         std::filesystem::remove(dd);
         if (std::system(ddCommand.c_str()) != 0) std::fprintf(stderr, "bench: dd failed\n");
       },
       {},
       {},
       {}},
  };
  for (int run = 0; run < runs; ++run)
    for (int k = 0; k < 3; ++k) {
      Writer& w = writers[(run + k) % 3];
      ::sync();
      const double user0 = CpuMs(true), system0 = CpuMs(false);
      const auto start = Clock::now();
      w.run();
      w.wall.push_back(Ms(Clock::now() - start));
      w.user.push_back(CpuMs(true) - user0);
      w.system.push_back(CpuMs(false) - system0);
    }

  // One stock for the year to the screen, rendered for a terminal.
  std::vector<double> tScreen;
  std::size_t screenBytes = 0;
  for (int run = 0; run < runs; ++run) {
    Load(name);
    platform::TerminalConsole terminal(devNull, devNull);
    terminal.Start();
    g_keys.screen = &terminal;
    platform::FlushScreen();
    const std::size_t before = terminal.BytesWritten();
    g_keys.keys.push_back(kEnter);  // the first stock of the picker
    TypePeriod();
    g_keys.keys.push_back(Key('b'));
    g_keys.answers.assign(g_keys.keys.size(), false);
    g_keys.keys.push_back(kEnter);  // the key that closes the window
    g_keys.answers.push_back(true);
    const auto start = Clock::now();
    listings::ListOneStock();
    tScreen.push_back(Ms(Clock::now() - start));
    screenBytes = terminal.BytesWritten() - before;
    g_keys.screen = nullptr;
  }
  store::CloseExchange(store::Exchange.loaded);

  std::printf("listing of all stocks: %zu lines, %zu bytes; %d runs\n", lines, bytes.size(), runs);
  std::printf("%-24s %9s %9s %9s %9s %9s %9s\n", "", "best ms", "median ms", "x write()", "x dd", "user ms",
              "system ms");
  const double writeMedian = Summary(writers[1].wall).median, ddMedian = Summary(writers[2].wall).median;
  for (const Writer& w : writers) {
    const Figure f = Summary(w.wall);
    std::printf("%-24s %9.1f %9.1f %9.2f %9.2f %9.1f %9.1f\n", w.name, f.best, f.median, f.median / writeMedian,
                f.median / ddMedian, Summary(w.user).median, Summary(w.system).median);
  }
  const Figure screen = Summary(tScreen);
  std::printf("%-24s %9.1f %9.1f   %zu bytes to the terminal\n", "one stock to the screen", screen.best,
              screen.median, screenBytes);
  g_keys.keyboard = nullptr;
  ::close(devNull);
  ::close(silence[0]);
  ::close(silence[1]);
  std::filesystem::current_path(base);
  std::filesystem::remove_all(g_dir);
  return 0;
}
