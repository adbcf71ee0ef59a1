// The emulated machine the benchmarks run on: the platform reset, the given console
// installed, waits off, and the modules up to the record cache started with the default
// colours, as the program starts them.
#pragma once
#include <string>

#include "app/services/config.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "help/help.h"
#include "platform/console.h"
#include "platform/ems.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/xms.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/extended_memory.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "store/screens/exchanges.h"
#include "store/screens/indexnotices.h"
#include "tui/entry.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::bench {

inline void StartBenchMachine(platform::Console& console) {
  platform::StartHeadlessMachine(console);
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

// The exchange fileName in dir as "Laden" leaves it: the year and its calendar, the
// index, the file open in the record cache.
inline void LoadExchange(const std::string& dir, const std::string& fileName) {
  store::CloseExchange(store::Exchange.loaded);
  store::Exchange.path = dir + "/";
  store::Exchange.fileName = fileName;
  calendar::CurrentYear = store::YearOfFileName(fileName, calendar::CurrentYear);
  calendar::BuildCalendar(calendar::CurrentYear);
  store::IndexClear();
  store::IndexLoad();
  store::OpenExchange();
}

}  // namespace kurvan::bench
