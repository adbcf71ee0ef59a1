// The modules the application shell's tests start, in the program's start-up order,
// with the default colours and no exchange loaded.
#pragma once
#include "app/clock.h"
#include "app/services/config.h"
#include "app/services/messages.h"
#include "dos/vectorslots.h"
#include "help/help.h"
#include "store/exchange_state.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::app {

inline void InitShellModules() {
  tui::InitScreen();
  tui::InitWindows();
  tui::InitPickList();
  dos::InitVectorSlots();
  help::InitHelp();
  tui::InitMenus();
  Config = kConfigDefaults;
  store::Exchange.loaded = false;
  store::Exchange.fileName.clear();
  // An index left by an earlier test lives in a heap that is gone; this shell starts
  // without one.
  store::SetIndexClearHook(nullptr);
  store::ResetExchangeState();
  InitMessages();
  InitClock();
}

}  // namespace kurvan::app
