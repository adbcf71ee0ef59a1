#include "platform/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"

extern char** environ;

namespace kurvan::platform {

std::string OwnerName() {
  std::string name;
  if (const passwd* pw = getpwuid(getuid())) {
    if (pw->pw_gecos) {
      // The full name is the first comma-separated field of the account comment.
      std::string gecos(pw->pw_gecos);
      name = gecos.substr(0, gecos.find(','));
    }
    if (name.empty() && pw->pw_name) name = pw->pw_name;
  }
  if (name.empty()) {
    if (const char* login = getlogin()) name = login;
  }
  if (name.empty()) name = "?";
  return Utf8ToCp437(name);
}

std::string ProgramPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string DirectoryIdentity(const std::string& dir) {
  struct stat st{};
  if (::stat(dir.empty() ? "." : Cp437ToUtf8(dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

namespace {
int ExecError(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM:
    case E2BIG:
    case EAGAIN: return 8;
    case ENOEXEC: return 11;
    default: return 1;
  }
}

void WriteAll(int fd, const std::string& s) {
  const char* p = s.data();
  std::size_t left = s.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// While the child runs, the keyboard signals belong to it: the program must not take
// a Ctrl+C typed in the shell as a request to end itself.
struct IgnoreKeyboardSignals {
  struct sigaction oldInt{}, oldQuit{};
  IgnoreKeyboardSignals() {
    struct sigaction ign{};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGINT, &ign, &oldInt);
    sigaction(SIGQUIT, &ign, &oldQuit);
  }
  ~IgnoreKeyboardSignals() {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
  }
};

// A shell with job control may have kept the terminal for its own process group;
// take the foreground back before the terminal is used again.
void ReclaimTerminal() {
  if (!isatty(STDIN_FILENO)) return;
  struct sigaction ign{}, old{};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGTTOU, &ign, &old);
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) tcsetpgrp(STDIN_FILENO, getpgrp());
  sigaction(SIGTTOU, &old, nullptr);
}
}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string_view greeting) {
  if (program.empty()) return 2;
  std::vector<std::string> argvStore;
  argvStore.push_back(program);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  TheConsole().Suspend();
  if (!greeting.empty() && isatty(STDOUT_FILENO)) {
    // Line ends are line ends here, not the glyph of byte 10.
    std::string text = "\r\n";
    std::size_t start = 0;
    while (start < greeting.size()) {
      std::size_t end = greeting.find('\n', start);
      if (end == std::string_view::npos) end = greeting.size();
      text += Cp437ToUtf8(greeting.substr(start, end - start));
      if (end < greeting.size()) text += "\r\n";
      start = end + 1;
    }
    WriteAll(STDOUT_FILENO, text);
  }

  int result = 0;
  {
    IgnoreKeyboardSignals quiet;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
      sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawnp: a bare name (COMSPEC=bash) is looked up along PATH like a shell would.
    int err = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
      result = ExecError(err);
    } else {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      // The exit code of the program is not looked at (the user's last command in
      // the shell decides it); a failed exec is already reported by the spawn.
    }
  }
  ReclaimTerminal();
  TheConsole().Resume();
  return result;
}

}  // namespace kurvan::platform
