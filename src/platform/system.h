// The operating system around the program: who runs it, where its own file lies,
// its environment, and running another program in the terminal (the EXEC service).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kurvan::platform {

// The user running the program: the full name from the account entry, else the login
// name, else "?" ; code page 437.
std::string OwnerName();

// The full path of the running program's file ("" when it cannot be found out).
std::string ProgramPath();

// The same text for every name of one directory (a link to it, a repeated entry of a
// search path): its device and node. "" when dir (code page 437) is no directory that
// can be looked at.
std::string DirectoryIdentity(const std::string& dir);

// The environment as "NAME=value" entries, in the order the system keeps them.
std::vector<std::string> EnvironmentEntries();

// Runs program with the given arguments (argv[0] is the program itself; nothing goes
// through a command line interpreter) in the terminal handed back in its normal mode,
// waits for it and takes the terminal again, repainting the screen. greeting (code
// page 437, lines separated by '\n') is written to the terminal before the program
// starts. Returns 0 when the program ran (its exit code is not looked at), otherwise
// a DOS EXEC error: 2 not found, 3 path not found, 5 access denied, 8 not enough
// memory, 11 not a program, 1 any other failure.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string_view greeting = {});

// An interactive shell: RunProgram without arguments.
inline int RunInteractiveShell(const std::string& program, std::string_view greeting = {}) {
  return RunProgram(program, {}, greeting);
}

}  // namespace kurvan::platform
