// Price listings on the largest exchange (10001 stocks with a price on every day of
// 2024), each repetition starting from the loaded exchange and no listing file:
//   all stocks to a file  "Ausgabe" / "Alle Aktien" for the whole year into a new file
//                         (about 2.5 million lines), driven by its dialogs' keys
//   write() same bytes    the same bytes written to a new file in this process, in the
//                         listing's blocks (the in-process reference)
//   dd, listing's blocks  dd (started directly) copying the finished listing to a new
//                         file in the listing's own block size (1 MB): the reference of
//                         the goal, timed as the processor time of the dd process, so
//                         that larger blocks count to neither side
//   dd bs=64k             the same in 64 KB blocks, the listing's earlier block size
//   one stock to screen   "Ausgabe" / "Eine Aktie " for the whole year on the screen,
//                         rendered to a terminal on /dev/null: time and bytes written
// The four writers take turns (the order rotates), each after the last one's pages
// reached the disk (untimed); the exchange is loaded untimed before every listing, as
// "Laden" leaves it. Rows as bench_support.h describes: medians of the repetitions
// (KURVAN_BENCH_REPS), processor time by default, the ratio the median of the
// per-repetition ratios; the extra column splits the listing's time into user and system.
// Usage: bench_listings_bench [directory]   (default $TMPDIR or /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "bench_support.h"
#include "app/services/config.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "help/help.h"
#include "listings/listing.h"
#include "listings/output.h"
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

// User and system processor time of this process, in ms.
void OwnCpuMs(double& user, double& system) {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  user = static_cast<double>(u.ru_utime.tv_sec) * 1e3 + static_cast<double>(u.ru_utime.tv_usec) / 1e3;
  system = static_cast<double>(u.ru_stime.tv_sec) * 1e3 + static_cast<double>(u.ru_stime.tv_usec) / 1e3;
}

// dd copying from to a new file to, started directly (no shell); the time it took: its
// own processor time (user and system), or on the wall clock with KURVAN_BENCH_CLOCK=wall.
double DdMs(const std::string& from, const std::string& to, const std::string& blockSize = "64k") {
  std::vector<std::string> argv = {"dd", "if=" + from, "of=" + to, "bs=" + blockSize, "status=none"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "dd", nullptr, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "bench: dd cannot start\n");
    std::exit(2);
  }
  int status = 0;
  rusage u{};
  ::wait4(pid, &status, 0, &u);
  const double wall = bench::MsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "bench: dd failed\n");
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return bench::WallClock() ? wall : ms(u.ru_utime) + ms(u.ru_stime);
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

void Load(const std::string& fileName) { bench::LoadExchange(g_dir, fileName); }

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
    const ssize_t k =
        ::write(fd, bytes.data() + done, std::min(listings::ListingFile::kWriteBlock, bytes.size() - done));
    if (k <= 0) break;
    done += static_cast<std::size_t>(k);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = bench::Repetitions();
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = argc > 1 ? argv[1] : (tmp ? tmp : "/tmp");
  g_dir = base + "/kurvan_listings_bench";
  std::filesystem::remove_all(g_dir);
  std::filesystem::create_directories(g_dir);
  std::filesystem::current_path(g_dir);
  StartMachine();

  const std::string name = "GROSS.024";
  WriteExchange(g_dir + "/" + name);
  const std::string listing = g_dir + "/LISTE.LST", copy = g_dir + "/COPY.LST", dd = g_dir + "/DD.LST";
  const std::string listingBlocks = std::to_string(listings::ListingFile::kWriteBlock / 1024) + "k";

  // The exchange loaded and no listing file: where every listing starts.
  auto prepare = [&] {
    Load(name);
    std::filesystem::remove(listing);
  };
  auto listAll = [&] {
    TypePeriod();
    g_keys.keys.push_back(Key('e'));
    Type("LISTE");
    g_keys.keys.push_back(kEnter);
    listings::ListAllStocks();
  };
  int silence[2];  // a keyboard nobody types on
  if (::pipe(silence) != 0) return 1;
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  platform::TerminalConsole keyboard(silence[0], devNull);
  g_keys.keyboard = &keyboard;

  // The listing once, untimed: the bytes the references write.
  prepare();
  listAll();
  std::string bytes(std::filesystem::file_size(listing), '\0');
  std::ifstream(listing, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  const std::string source = g_dir + "/SOURCE.LST";  // what dd copies
  WriteReference(bytes, source);

  bench::Series list, write, ddTime, user, system;
  bench::Pair toWrite, toDd, toDdBlocks;
  for (int rep = 0; rep < reps; ++rep) {
    double listMs = 0, writeMs = 0, ddMs = 0, ddBlocksMs = 0;
    for (int k = 0; k < 4; ++k) switch ((rep + k) % 4) {
        case 0: {
          prepare();
          ::sync();
          double user0 = 0, system0 = 0, user1 = 0, system1 = 0;
          OwnCpuMs(user0, system0);
          listMs = bench::TimeMs(listAll);
          OwnCpuMs(user1, system1);
          user.Add(user1 - user0);
          system.Add(system1 - system0);
          break;
        }
        case 1:
          std::filesystem::remove(copy);
          ::sync();
          writeMs = bench::TimeMs([&] { WriteReference(bytes, copy); });
          break;
        case 2:
          std::filesystem::remove(dd);
          ::sync();
          ddMs = DdMs(source, dd);
          break;
        default:
          std::filesystem::remove(dd);
          ::sync();
          ddBlocksMs = DdMs(source, dd, listingBlocks);
          break;
      }
    toWrite.op.Add(listMs);
    toWrite.ref.Add(writeMs);
    toWrite.ratio.Add(listMs / writeMs);
    toDd.op.Add(listMs);
    toDd.ref.Add(ddMs);
    toDd.ratio.Add(listMs / ddMs);
    toDdBlocks.op.Add(listMs);
    toDdBlocks.ref.Add(ddBlocksMs);
    toDdBlocks.ratio.Add(listMs / ddBlocksMs);
  }
  const std::string size = std::to_string(lines) + " lines";
  char split[96];
  std::snprintf(split, sizeof split, "user %.1f ms, system %.1f ms", user.Median(), system.Median());
  bench::Row("all stocks to a file", size, toDdBlocks, "dd, listing's blocks", "3", "ms", split);
  bench::Row("all stocks to a file", size, toDd, "dd bs=64k", "", "ms", split);
  bench::Row("all stocks to a file", size, toWrite, "write() same bytes", "", "ms", split);

  // One stock for the year to the screen, rendered for a terminal.
  bench::Pair screen;
  std::size_t screenBytes = 0;
  for (int rep = 0; rep < reps; ++rep) {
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
    screen.op.Add(bench::TimeMs([] { listings::ListOneStock(); }));
    screenBytes = terminal.BytesWritten() - before;
    g_keys.screen = nullptr;
  }
  store::CloseExchange(store::Exchange.loaded);
  bench::Row("one stock to the screen", std::to_string(screenBytes) + " B", screen, "-", "", "ms",
             "bytes to the terminal");

  g_keys.keyboard = nullptr;
  ::close(devNull);
  ::close(silence[0]);
  ::close(silence[1]);
  std::filesystem::current_path(base);
  std::filesystem::remove_all(g_dir);
  return 0;
}
