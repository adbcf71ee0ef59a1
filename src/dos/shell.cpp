#include "dos/shell.h"

#include <vector>

#include "platform/memory.h"
#include "platform/system.h"

namespace kurvan::dos {

void InitDosShell() {}

char CurrentDriveLetter() { return 'C'; }

std::string CommandInterpreter() {
  std::string program = GetEnvValue("COMSPEC");
  if (program.empty()) program = GetEnvValue("SHELL");
  if (program.empty()) program = "/bin/sh";
  return program;
}

int RunDosCommand(std::string_view command, bool useInterpreter, std::string_view greeting) {
  // The interpreter and what runs in it get the memory the program is not using; too
  // little of it would leave them unable to work.
  std::size_t paragraphs = platform::MemAvail() / 16;
  if (paragraphs != 0) --paragraphs;
  if (paragraphs != 0 && paragraphs < kMinShellMemory / 16) return -4;

  std::string program;
  std::vector<std::string> args;
  if (command.empty() || useInterpreter) {
    program = CommandInterpreter();
    if (!command.empty()) args = {"-c", std::string(command.substr(0, 127))};
  } else {
    auto blank = command.find(' ');
    program = std::string(command.substr(0, blank).substr(0, 127));
    if (blank != std::string_view::npos && blank + 1 < command.size())
      args.emplace_back(command.substr(blank + 1, 127));
  }
  // A child process never reaches this program's interrupt vectors, so there is
  // nothing to hand back to the system around the call.
  return platform::RunProgram(program, args, greeting);
}

}  // namespace kurvan::dos
