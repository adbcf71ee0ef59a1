// KURVAN: start-up, the program body and the end on every path.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/startup.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/exitchain.h"
#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "platform/vectors.h"
#include "platform/video.h"
#include "platform/xms.h"

using namespace kurvan;

int main(int argc, char** argv) {
  platform::SetProgramArgs(argc, argv);
  platform::InitHeap();
  platform::InitVideo();
  platform::ResetVectors();
  platform::ResetMachine();
  platform::InitXmsArena();
  platform::InitEmsDriver();
  platform::InstallTerminationSignals();

  int code = 0;
  int runtimeError = 0;
  try {
    static platform::TerminalConsole terminal;
    terminal.Start();
    platform::SetConsole(&terminal);
    // Installed first, so it runs last: every other end routine may still draw.
    platform::AddExitProc([] {
      platform::FlushScreen();
      terminal.Shutdown();
      platform::SetConsole(nullptr);
    });
    app::InitModules();
    code = app::ProgramBody();
  } catch (const platform::HaltRequest& halt) {
    code = halt.code;
  } catch (const platform::RunTimeErrorEx& error) {
    runtimeError = error.code;
    code = error.code;
  } catch (...) {
    // Nothing else may leave the terminal in raw mode or lose the exchange.
    runtimeError = 255;
    code = 255;
  }
  // End routines may themselves fail with a run-time error (a file that cannot be
  // written back); the chain goes on with the rest, and the first such failure is the
  // program's run-time error unless the body already ended with one.
  if (const int endError = platform::RunExitChain(); endError && !runtimeError) {
    runtimeError = endError;
    code = endError;
  }
  // Line by line: byte 10 of code page 437 is a glyph, here it ends a line.
  const std::string lines = platform::TakeLinesAtEnd();
  for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
    std::printf("%s\n", platform::Cp437ToUtf8(std::string_view(lines).substr(start, end - start)).c_str());
  if (runtimeError) std::printf("Runtime error %d\n", runtimeError);
  return code;
}
