/*
 * Sends screen flushes to the one installed console, held through a pointer that is not owned and
 * never null.
 */
#include "platform/console.h"

#include "platform/exitchain.h"

namespace kurvan::platform {

namespace {
class SilentConsole final : public Console {
 public:
  void Present(const VideoState&) override {}
  // Reports no key at once, without waiting out the timeout.
  bool ReadKey(KeyCode&, int) override { return false; }
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}
};
SilentConsole g_silent;
Console* g_console = &g_silent;
}  // namespace

Console& TheConsole() { return *g_console; }
void SetConsole(Console* console) { g_console = console ? console : &g_silent; }

void FlushScreen() { g_console->Present(Video()); }

}  // namespace kurvan::platform
