// Start-up of the program in a terminal (a pseudo-terminal of 80 x 25) up to its first
// full frame, the end of the first synchronized update, against `cat` writing the very
// same bytes to a terminal of its own: both are a process started and a frame written.
// Measured is the processor time the process used until it was ended once the frame had
// arrived (with KURVAN_BENCH_CLOCK=wall: the time from its start until the frame's last
// byte arrived).
//   start-up        reference: cat of the frame (a process)
//                   extra:     write() of the frame to a terminal in-process
//   idle RSS        the program's resident memory once the frame is shown (VmRSS)
//                   reference: that of cat, which then waits for input too
// Each repetition starts the program in an empty directory of its own and ends it again.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace kurvan;

const std::string kFrameEnd = "\x1b[?2026l";

struct Terminal {
  int master = -1, slave = -1;
  Terminal() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
      std::perror("openpty");
      std::exit(2);
    }
  }
  ~Terminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  // Reads until the first frame has ended; the bytes read.
  std::string ReadFrame() const {
    std::string got;
    char buf[4096];
    while (got.find(kFrameEnd) == std::string::npos) {
      const ssize_t k = ::read(master, buf, sizeof buf);
      if (k <= 0) {
        std::fprintf(stderr, "bench: no frame came\n");
        std::exit(2);
      }
      got.append(buf, static_cast<std::size_t>(k));
    }
    return got;
  }
};

pid_t Spawn(const std::vector<std::string>& argv, int terminal, const std::string& dir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, terminal, fd);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "bench: cannot start %s\n", args[0]);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

double ResidentKB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6);
  return 0;
}

// Ends a process (it has nothing left to do but wait for input) and waits for it; the
// processor time it used, user and system, in ms.
double End(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main() {
  const int reps = bench::Repetitions();
  const std::string dir = bench::WorkDirectory("startup");
  const std::string program = KURVAN_BINARY;
  const std::string frameFile = dir + "/FRAME.TXT";

  // The first frame as the program writes it.
  std::string frame;
  {
    Terminal t;
    const pid_t pid = Spawn({program}, t.slave, dir);
    frame = t.ReadFrame();
    End(pid);
    frame.resize(frame.find(kFrameEnd) + kFrameEnd.size());
  }
  std::ofstream(frameFile, std::ios::binary) << frame;

  bench::Pair startup, rss;
  bench::Series inProcess;
  for (int i = 0; i < reps; ++i) {
    double program_ms = 0, cat_ms = 0, programKB = 0, catKB = 0;
    auto runProgram = [&] {
      Terminal t;
      const auto start = bench::Clock::now();
      const pid_t pid = Spawn({program}, t.slave, dir);
      t.ReadFrame();
      program_ms = bench::MsSince(start);
      programKB = ResidentKB(pid);
      const double cpu = End(pid);
      if (!bench::WallClock()) program_ms = cpu;
    };
    auto runCat = [&] {
      Terminal t;
      const auto start = bench::Clock::now();
      const pid_t pid = Spawn({"cat", frameFile, "-"}, t.slave, "");
      t.ReadFrame();
      cat_ms = bench::MsSince(start);
      catKB = ResidentKB(pid);
      const double cpu = End(pid);
      if (!bench::WallClock()) cat_ms = cpu;
    };
    if (i % 2) {
      runProgram();
      runCat();
    } else {
      runCat();
      runProgram();
    }
    {
      Terminal t;
      const auto start = bench::Clock::now();
      if (::write(t.slave, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) std::exit(2);
      t.ReadFrame();
      inProcess.Add(bench::MsSince(start));
    }
    startup.op.Add(program_ms);
    startup.ref.Add(cat_ms);
    startup.ratio.Add(program_ms / cat_ms);
    rss.op.Add(programKB);
    rss.ref.Add(catKB);
    rss.ratio.Add(programKB / catKB);
  }
  char extra[96];
  std::snprintf(extra, sizeof extra, "in-process write of the frame %.3f ms (wall)", inProcess.Median());
  bench::Row("start-up to first frame", std::to_string(frame.size()) + " B", startup, "cat of the frame", "2", "ms",
             extra);
  bench::Row("idle RSS", "-", rss, "RSS of that cat", "5120 KB", "KB");
  std::filesystem::remove_all(dir);
  return 0;
}
