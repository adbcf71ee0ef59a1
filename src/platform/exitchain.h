// The program's end: run-time errors, halting, and the chain of end routines that
// runs on every way out (normal end, run-time error, hang-up and termination signals).
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace kurvan::platform {

// Thrown to end the program with an exit code; main() catches it, runs the chain.
struct HaltRequest {
  int code;
};

// A run-time error: "Runtime error N" and exit code N after the end routines ran.
struct RunTimeErrorEx : std::runtime_error {
  int code;
  explicit RunTimeErrorEx(int c) : std::runtime_error("Runtime error " + std::to_string(c)), code(c) {}
};

[[noreturn]] void RunTimeError(int code);
[[noreturn]] void Halt(int code);

// Installs an end routine; routines run last-installed-first, each at most once.
void AddExitProc(std::function<void()> proc);
// Runs every installed end routine (newest first) and empties the chain. A routine
// that fails does not keep the others from running; the result is the code of the first
// run-time error an end routine raised (a record that could not be written back), 0
// when none did. Safe to call again: later calls run only routines installed since.
int RunExitChain();
// Forgets every end routine without running it (tests start clean with it).
void ClearExitChain();

// Lines for the standard output that must outlast the full-screen display (a start
// that is refused or cannot go on): kept until main has run the end routines and the
// terminal is back in its normal mode, then written before any "Runtime error N".
void WriteLineAtEnd(std::string cp437Line);
// The kept lines, each ending in '\n', and forgets them.
std::string TakeLinesAtEnd();

// Signals SIGHUP, SIGTERM, SIGINT, SIGQUIT only raise a flag; the program acts on it
// at its next key wait or screen flush (CheckTerminationRequest).
void InstallTerminationSignals();
// The signal that asked the program to end, or 0.
int PendingTerminationSignal();
void RequestTermination(int sig);  // also used when the terminal is gone (EIO)
// Throws HaltRequest{128 + sig} when a termination was requested.
void CheckTerminationRequest();

}  // namespace kurvan::platform
