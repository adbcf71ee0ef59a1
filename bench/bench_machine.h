// The emulated machine the benchmarks run on: the platform reset, the given console
// installed, waits off, and the modules up to the record cache started with the default
// colours, as the program starts them.
#pragma once
#include "app/services/config.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "help/help.h"
#include "platform/console.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/vectors.h"
#include "platform/video.h"
#include "platform/xms.h"
#include "store/extended_memory.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "tui/entry.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::bench {

inline void StartBenchMachine(platform::Console& console) {
  platform::ClearExitChain();
  platform::InitHeap();
  platform::InitVideo();
  platform::ResetVectors();
  platform::ClearKeyQueue();
  platform::SetWaitsEnabled(false);
  platform::SetConsole(&console);
  platform::ResetMachine();
  platform::InitXmsArena(platform::kDefaultXmsKB);
  platform::InitEmsDriver(platform::kEmsNone);
  tui::InitScreen();
  tui::InitWindows();
  tui::InitPickList();
  tui::InitEntryFields();
  tui::InitMenus();
  help::InitHelp();
  app::Config = app::kConfigDefaults;
  app::OwnerText = "Bench";
  app::InitMessages();
  store::InitNameIndex();
  store::InitExtendedMemory();
  store::InitRecordCache();
}

}  // namespace kurvan::bench
