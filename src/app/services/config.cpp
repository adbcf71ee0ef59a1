#include "app/services/config.h"

#include "calendar/calendar.h"
#include "dos/programfile.h"
#include "platform/dosfile.h"
#include "store/exchange_state.h"
#include "tui/screen.h"

namespace kurvan::app {

namespace {
void ReadOrFail(platform::dos::File& f, std::uint8_t* to, std::size_t n) {
  platform::dos::CheckResult(platform::dos::Read(f, to, n));
}
}  // namespace

int ReadConfigFile(const std::string& path) {
  platform::dos::File f;
  if (int rc = platform::dos::Open(f, path, platform::dos::OpenMode::Read); rc != platform::dos::kOk) return rc;
  // The two menu sets as blocks, then the single attributes one by one; values are
  // stored as read. A file that ends early is a run-time error.
  ReadOrFail(f, Config.data(), 6);
  ReadOrFail(f, Config.data() + 6, 6);
  for (std::size_t i = 12; i < kConfigSize; ++i) ReadOrFail(f, &Config[i], 1);
  platform::dos::Close(f);
  return 0;
}

void InitConfig() {
  tui::ColourMapping = true;
  store::Exchange.path.clear();
  store::Exchange.fileName.clear();
  store::Exchange.loaded = false;
  calendar::ResetWorkingState();

  Config = kConfigDefaults;
  // Menus map their colours when they are made; the single attributes are mapped here so
  // that the defaults stay readable on a monochrome display.
  for (std::size_t i = 12; i < kConfigSize; ++i) Config[i] = tui::MapAttr(Config[i]);

  std::string path;
  dos::FindProgramFile(kConfigFileName, path);
  ReadConfigFile(path);
}

}  // namespace kurvan::app
