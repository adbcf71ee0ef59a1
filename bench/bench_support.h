// What every benchmark program shares: timing in interleaved repetitions, medians with
// their spread, the references measured beside each operation, the rows of the one
// table bench/run.sh prints, and test exchanges of a given size.
//
// How a figure is made (keep it honest):
//   - The operation and its reference run in the same process and in the same
//     repetition, one right after the other (their order alternates), so the machine's
//     load falls on both alike. The reference is plain work on the same bytes: read()
//     of the file the operation reads, read() and write() of the bytes it writes.
//   - Inputs are restored before every repetition, untimed (RestoreFile).
//   - Reported are the median and the range (min..max) of each, and the median of the
//     per-repetition ratios operation / reference. Times are processor time of the
//     process by default (see WallClock).
//   - Page cache: every input is written by the program itself and synced before each
//     repetition, so it is in the page cache and clean (warm); writes land in the page
//     cache, nobody syncs them, for the operation and the reference alike (what the file
//     system starts by itself, e.g. on a rename over an existing file, is the
//     operation's).
//
// A row goes to stdout as one tab-separated line beginning "@row"; run.sh gathers the
// rows of every program into one table (any other output is shown as it comes).
//
// Repetitions: KURVAN_BENCH_REPS (default 11).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "calendar/calendar.h"
#include "store/exchange_file.h"
#include "store/stock_record.h"

extern char** environ;

namespace kurvan::bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// What a time is: the processor time of this process (user and system, the default),
// which the load of other programs on a shared machine does not inflate, or with
// KURVAN_BENCH_CLOCK=wall the time on the wall clock.
inline bool WallClock() {
  static const bool wall = [] {
    const char* s = std::getenv("KURVAN_BENCH_CLOCK");
    return s && std::string(s) == "wall";
  }();
  return wall;
}

inline double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times one call in milliseconds, on the clock chosen above.
inline double TimeMs(const std::function<void()>& f) {
  if (WallClock()) {
    const auto start = Clock::now();
    f();
    return MsSince(start);
  }
  const double start = ProcessCpuMs();
  f();
  return ProcessCpuMs() - start;
}

inline int Repetitions() {
  const char* s = std::getenv("KURVAN_BENCH_REPS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : 11;
}

// The sizes every exchange operation is measured at, so that growth shows
// (KURVAN_BENCH_SIZES, e.g. "10001", measures only those given).
inline const std::vector<int>& ExchangeSizes() {
  static const std::vector<int> sizes = [] {
    std::vector<int> v;
    if (const char* s = std::getenv("KURVAN_BENCH_SIZES"))
      for (char* end = nullptr;; s = end) {
        const long n = std::strtol(s, &end, 10);
        if (end == s) break;
        if (n > 0 && n <= store::kMaxStockIndex + 1) v.push_back(static_cast<int>(n));
        while (*end == ',' || *end == ' ') ++end;
      }
    if (v.empty()) v = {100, 1000, store::kMaxStockIndex + 1};
    return v;
  }();
  return sizes;
}

// A series of measurements: median and range.
struct Series {
  std::vector<double> values;
  void Add(double v) { values.push_back(v); }
  double Median() const {
    if (values.empty()) return 0;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double Min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// One operation against its reference, measured in the same repetitions.
struct Pair {
  Series op, ref, ratio;
};

// Runs reps repetitions; in each, restore() (untimed) before the operation and before
// the reference, then both timed one after the other, in alternating order.
inline Pair Interleaved(int reps, const std::function<void()>& restore, const std::function<void()>& op,
                        const std::function<void()>& ref) {
  Pair p;
  for (int i = 0; i < reps; ++i) {
    double o = 0, r = 0;
    auto runOp = [&] {
      if (restore) restore();
      o = TimeMs(op);
    };
    auto runRef = [&] {
      if (restore) restore();
      r = TimeMs(ref);
    };
    if (i % 2) {
      runOp();
      runRef();
    } else {
      runRef();
      runOp();
    }
    p.op.Add(o);
    p.ref.Add(r);
    p.ratio.Add(r > 0 ? o / r : 0);
  }
  return p;
}

// Prints one row of the table. unit: "ms" or another unit of both series (e.g. "KB").
// goal: the ratio the operation may reach at most ("" when none), for the reader.
inline void Row(const std::string& operation, const std::string& size, const Pair& p, const std::string& reference,
                const std::string& goal = "", const std::string& unit = "ms", const std::string& extra = "") {
  std::printf("@row\t%s\t%s\t%.3f\t%.3f\t%.3f\t%s\t%.3f\t%.3f\t%.3f\t%.2f\t%s\t%s\t%s\n", operation.c_str(),
              size.c_str(), p.op.Median(), p.op.Min(), p.op.Max(), reference.c_str(), p.ref.Median(), p.ref.Min(),
              p.ref.Max(), p.ratio.Median(), goal.c_str(), unit.c_str(), extra.c_str());
  std::fflush(stdout);
}

// ---- references: plain work on the same bytes ----

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  std::uint8_t buf[1 << 16];
  for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + k);
  std::fclose(f);
  return bytes;
}

inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    std::exit(2);
  }
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// read() of a whole file in 128 KB blocks; the byte count.
inline std::size_t ReadAll(const std::string& path) {
  static std::vector<char> buf(128 * 1024);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::size_t total = 0;
  for (ssize_t k; (k = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::size_t>(k);
  ::close(fd);
  return total;
}

// read() of a whole file and write() of the same bytes to a new file, 128 KB at a time:
// the least a command that rewrites a file has to do.
inline std::size_t ReadAndWrite(const std::string& from, const std::string& to) {
  static std::vector<char> buf(128 * 1024);
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::size_t total = 0;
  if (in >= 0 && out >= 0)
    for (ssize_t k; (k = ::read(in, buf.data(), buf.size())) > 0;) {
      if (::write(out, buf.data(), static_cast<std::size_t>(k)) != k) break;
      total += static_cast<std::size_t>(k);
    }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return total;
}

// Restores a file to the given bytes and waits until they are on the disk (untimed:
// call it from restore), so that every repetition starts from a file that is in the
// page cache and clean, as a file is that has not just been written, and no writeback
// of the restore falls into the measurement.
inline void RestoreFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteFileBytes(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Runs a program directly (no shell), stdout to outPath ("" = inherited); the time in
// ms until it has ended. For the extra cat/cp columns only.
inline double RunProcessMs(const std::vector<std::string>& argv, const std::string& outPath = "") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = Clock::now();
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
  const double ms = MsSince(start);
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}

// ---- test exchanges ----

// A directory of its own for one benchmark program, emptied; removed by the caller.
inline std::string WorkDirectory(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kurvan_bench_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// The bytes of an exchange of `stocks` stocks for `year`: a price on every trading day
// (a random walk per stock, rounded to cents), kinds 1-9, names "AKTIE n" in no
// particular order so that sorting moves nearly every record.
inline std::vector<std::uint8_t> ExchangeBytes(int stocks, int year = 2024, unsigned seed = 2024) {
  calendar::BuildCalendar(year);
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stocks) * store::kRecordSize);
  for (int n = 0; n < stocks; ++n) {
    store::StockRecord r;
    r.SetName("AKTIE " + std::to_string((static_cast<long>(n) * 7919) % 10007));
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
  return bytes;
}

}  // namespace kurvan::bench
