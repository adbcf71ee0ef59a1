/*
 * Holds what ending the program needs: a stack of end routines, lines kept for later output and a
 * flag with the last signal. Errors and halts travel as exceptions, while the signal handler only
 * stores a number that CheckTerminationRequest later turns into a HaltRequest.
 */
#include "platform/exitchain.h"

#include <csignal>
#include <vector>

namespace kurvan::platform {

namespace {
std::vector<std::function<void()>>& Chain() {
  static std::vector<std::function<void()>> chain;
  return chain;
}
std::string& LinesAtEnd() {
  static std::string lines;
  return lines;
}
volatile std::sig_atomic_t g_pendingSignal = 0;

extern "C" void OnTerminationSignal(int sig) { g_pendingSignal = sig; }
}  // namespace

void RunTimeError(int code) { throw RunTimeErrorEx(code); }
void Halt(int code) { throw HaltRequest{code}; }

void AddExitProc(std::function<void()> proc) { Chain().push_back(std::move(proc)); }

int RunExitChain() {
  auto& chain = Chain();
  int firstError = 0;
  while (!chain.empty()) {
    // Taken off the chain before it runs, so a routine that throws is not run twice, and one that
    // it installs runs next.
    auto proc = std::move(chain.back());
    chain.pop_back();
    try {
      proc();
    } catch (const RunTimeErrorEx& error) {
      if (!firstError) firstError = error.code;
    } catch (...) {
      // A halt requested while ending changes nothing: the program is ending anyway.
    }
  }
  return firstError;
}

void ClearExitChain() { Chain().clear(); }

void WriteLineAtEnd(std::string cp437Line) { LinesAtEnd() += cp437Line + "\n"; }

std::string TakeLinesAtEnd() {
  std::string lines;
  lines.swap(LinesAtEnd());
  return lines;
}

void InstallTerminationSignals() {
  struct sigaction sa{};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
  // With SIGPIPE ignored, writing to a closed pipe fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
}

int PendingTerminationSignal() { return g_pendingSignal; }
void RequestTermination(int sig) { g_pendingSignal = sig; }

void CheckTerminationRequest() {
  // SIGTERM (15) gives exit code 143.
  if (int sig = g_pendingSignal; sig != 0) throw HaltRequest{128 + sig};
}

}  // namespace kurvan::platform
