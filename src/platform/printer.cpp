/*
 * Spools text to an external command through a pipe. Written text is converted to UTF-8 and
 * gathered in pending_, and Flush hands it over, starting the command first when none is running.
 * Each failure there ends the current command and raises the critical error, whose answer decides
 * between another round and giving up. Close flushes what is left and turns the command's exit
 * status into the result.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/cp437.h"
#include "platform/settings.h"

extern char** environ;

namespace kurvan::platform {

namespace {

constexpr std::uint8_t kNotReady = 2;       // the critical-error code of a device not ready
constexpr std::size_t kHandOver = 16384;  // text gathered before it goes to the command

// Writes text[done..] to fd; done counts what was taken. A hung-up reader gives EPIPE,
// never the signal: SIGPIPE is held back while writing and a pending one is taken away.
int WriteWithoutSigpipe(int fd, const std::string& text, std::size_t& done) {
  // The order matters: a SIGPIPE still pending when the old mask returns would be delivered then,
  // so it is consumed before that.
  sigset_t pipeSet, old;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeSet, &old);
  int err = 0;
  while (done < text.size()) {
    const ssize_t k = ::write(fd, text.data() + done, text.size() - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(k);
  }
  if (err == EPIPE) {
    const timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return err;
}

}  // namespace

const dos::DeviceHeader& PrinterDevice() {
  static const dos::DeviceHeader lpt1{dos::kCharacterDevice, {'L', 'P', 'T', '1', ' ', ' ', ' ', ' '}};
  return lpt1;
}

// Quotes may open in mid-word: a"b c"d gives the single word ab cd. An unclosed quote runs to the
// end of the text.
std::vector<std::string> SplitCommandWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word.push_back(c);
    } else if (c == '\'' || c == '"') {
      quote = c;
      // Set by the quote itself, so that '' yields an empty word instead of nothing.
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> PrinterCommand() { return SplitCommandWords(SettingText("KURVAN_PRINTER", "lp")); }

PrintJob::~PrintJob() {
  if (IsOpen()) Finish();
}

int PrintJob::Start() {
  const std::vector<std::string> words = PrinterCommand();
  if (words.empty()) return ENOENT;
  int fds[2];
  // Close-on-exec keeps the write end out of the command, which would otherwise hold its own input
  // open and never see its end. The dup2 copy on descriptor 0 does not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The text on its standard input; what it says goes nowhere, so that it cannot write
  // over the screen.
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored and blocked signals survive an exec, so the command gets the default SIGPIPE and an
  // empty mask whatever this process has set.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (err != 0) {
    ::close(fds[1]);
    return err;
  }
  pid_ = pid;
  fd_ = fds[1];
  return 0;
}

bool PrintJob::Finish() {
  // Closing comes before waiting: a command that reads to the end of its input would otherwise
  // never exit.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int PrintJob::Flush() {
  // Lives outside the loop, so a retry sends the new command only text[done..], not what the
  // earlier one took.
  std::size_t done = 0;
  for (;;) {
    int err = 0;
    if (pid_ <= 0) {
      err = Start();
    } else {
      // A job that has already ended cannot take the rest.
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Already reaped here, so Finish must only close the pipe and not wait again.
        pid_ = -1;
        err = EPIPE;
      }
    }
    if (err == 0) err = WriteWithoutSigpipe(fd_, pending_, done);
    if (err == 0) {
      pending_.clear();
      return dos::kOk;
    }
    Finish();
    if (!dos::RaiseDeviceCriticalError(kNotReady, PrinterDevice(), true)) {
      pending_.clear();
      return dos::kCriticalBase + kNotReady;
    }
  }
}

int PrintJob::Write(std::string_view cp437) {
  AppendCp437TextAsUtf8(pending_, cp437);
  // The first write flushes at once, however short, so a command that cannot start is reported
  // there. Later text waits until 16384 bytes are gathered.
  if (pid_ > 0 && pending_.size() < kHandOver) return dos::kOk;
  return Flush();
}

int PrintJob::Close() {
  if (!IsOpen()) return dos::kCriticalBase + kNotReady;
  if (!pending_.empty()) {
    // A failed Flush has already ended the job and dropped the text.
    if (const int rc = Flush(); rc != dos::kOk) return rc;
  }
  return Finish() ? dos::kOk : dos::kCriticalBase + kNotReady;
}

}  // namespace kurvan::platform
