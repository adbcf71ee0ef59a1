// KURVAN.CFG: any file is read without harm (one that ends early is the run-time error
// the program ends with) and its colours draw the status line.
#include "app/services/config.h"
#include "app/services/statusline.h"
#include "fuzz_machine.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::fuzz {
std::vector<std::string> Seeds() {
  std::string cfg;
  for (std::uint8_t b : app::kConfigDefaults) cfg.push_back(static_cast<char>(b));
  return {cfg, cfg.substr(0, 13)};
}
}  // namespace kurvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kurvan;
  fuzz::StartMachine();
  tui::InitScreen();
  tui::InitWindows();
  const std::string path = fuzz::WorkDir() + "KURVAN.CFG";
  fuzz::WriteFile(path, data, size);
  app::Config = app::kConfigDefaults;
  try {
    if (app::ReadConfigFile(path) == 0) app::DrawStatusLine("Hauptmenü");
  } catch (const platform::RunTimeErrorEx&) {
  }
  return 0;
}
