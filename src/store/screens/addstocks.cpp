/*
 * Runs a dialog that switches between two questions: entering one stock, and whether to leave.
 * askExit picks the question for each round, and only J to the second one ends the loop. A
 * confirmed stock enters the name index first, then goes through the record buffer into the cache,
 * while currentStock and lastStock move on together. Around the loop the exchange state is
 * prepared and, if nothing was stored, put in order again.
 */
#include "store/screens/addstocks.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "app/services/config.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/screens/exchanges.h"
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "tui/entry.h"
#include "tui/helpcontext.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/scopedvalue.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::store {

using namespace platform::literals;
namespace dos = platform::dos;

namespace {

constexpr tui::MenuFrame kDoubleFrame = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};

// The kind menu "Art": the command code of each entry is the kind it stands for.
tui::MenuTree* BuildKindMenu() {
  tui::MenuTree* tree = tui::NewMenuTree(tui::MenuKeySet{}, nullptr);
  if (!tree) return nullptr;
  tui::BeginMenuBox(57, 8, 0, tui::MenuList, kDoubleFrame, app::SelectionMenuColours(), "Art");
  tui::AddMenuEntry("Aktie ST", 1, 1, 1, "");
  tui::AddMenuEntry("Aktie VZ", 2, 1, 2, "");
  tui::AddMenuEntry("Genußschein"_cp, 3, 1, 3, "");
  tui::AddMenuEntry("Optionsschein", 4, 1, 4, "");
  tui::AddMenuEntry("Optionen", 5, 1, 5, "");
  tui::AddMenuEntry("Index", 6, 1, 6, "");
  tui::AddMenuEntry("DM", 7, 2, 7, "");
  tui::AddMenuEntry("Dollar", 8, 1, 8, "");
  tui::AddMenuEntry("Pfund", 9, 1, 9, "");
  tui::EndMenuBox();
  tui::FinishMenuTree(tree);
  return tree;
}

const tui::MenuKeySet& YesNoReturn() {
  static const tui::MenuKeySet keys = tui::MakeMenuKeySet({'J', 'N', 13});
  return keys;
}

// Free bytes on the drive div 2255 - 5, and never more than the stocks the exchange can
// still take (stock indices end at 10000), so the counter tells the user the truth.
std::int32_t InitialRoom(int lastStock) {
  // With lastStock 9990 and 2255000 bytes free this is min(995, 10) = 10. A full drive gives -5,
  // and a negative room makes the dialog start with the exit question.
  const std::int64_t room = std::min<std::int64_t>(RoomInRecords(), kMaxStockIndex - lastStock);
  return static_cast<std::int32_t>(room);
}

void DrawEntryTexts(std::int32_t room) {
  tui::ScreenWrite("Bitte geben Sie den Namen der Aktie ein:", 7, 12, app::Config[13]);
  tui::ScreenWrite("Ende mit <RETURN>.", 16, 12, app::Config[12]);
  char count[16];
  // Padding to five places keeps the text behind the number still and lets 9 replace 10 without
  // leaving an old digit.
  std::snprintf(count, sizeof count, "%5ld", static_cast<long>(room));
  tui::ScreenWrite(std::string("Sie haben noch für "_cp) + count + std::string(" Aktien Platz auf Ihrem Datenträger."_cp),
                   20, 12, app::Config[12]);
}

}  // namespace

void AddStocks(bool newExchange) {
  ExchangeState& x = Exchange;
  const tui::HelpContextScope topic(16);
  const tui::ScopedValue echo(tui::FieldOptions.echoChoice, true);
  tui::MenuTree* kindMenu = BuildKindMenu();

  tui::ScopedWindow window(2, 3, 79, 22, true, true, false, app::Config[19], app::Config[20], app::Config[21],
                           " Börse erzeugen "_cp);
  window.Show();

  bool fileReady = true;
  if (newExchange) {
    x.currentStock = -1;
    x.lastStock = -1;
    x.loaded = true;
    if (int rc = CreateExchangeFile(x.file, x.path + x.fileName); rc != dos::kOk) {
      x.loaded = false;
      x.fileName.clear();
      fileReady = false;
      ReportWriteFailure(rc);
    }
  } else {
    x.currentStock = x.lastStock;
  }
  // Measured once and then counted down per stock, because a stored stock may stay in the cache
  // for a while without using disk space.
  std::int32_t room = InitialRoom(x.lastStock);

  bool stored = false;
  if (fileReady) {
    StockRecord working;
    // One record serves all rounds: only its name and kind change, so each new stock starts with
    // the values set here.
    calendar::ResetYear(working, calendar::CurrentYear);
    bool askExit = room < 0;
    for (;;) {
      if (!askExit) {
        tui::HelpContext = 16;
        app::DrawStatusLine("Börse erzeugen"_cp);
        DrawEntryTexts(room);
        std::string name;
        bool escaped = false;
        tui::EditLine("Name der Aktie: ", 11, 12, 20, app::Config[16], app::Config[17], app::Config[18], escaped,
                      name);
        if (escaped || name.empty()) {
          askExit = true;
          continue;
        }
        tui::HelpContext = 17;
        working.SetName(name);
        tui::MenuKey menuKey = 0;
        const std::int32_t kind = tui::RunMenu(kindMenu, menuKey);
        tui::CloseMenu(kindMenu, true);
        // A menu result outside the valid kinds, such as 0, is stored as 1, the first entry.
        working.kind = static_cast<std::uint16_t>(kind >= 1 && kind <= kKindCount ? kind : 1);
        tui::HelpContext = 18;
        std::uint8_t answer = 0;
        tui::AskChoice("Abspeichern (J/N) ? ", 11, 52, app::Config[17], YesNoReturn(), answer);
        // Any answer but N stores. IndexInsert must come last in the condition, since it changes
        // the index: a stock refused for lack of room then leaves no name behind. It gets the
        // index that currentStock takes on below.
        if (answer != 'N') {
          // The cache holds stock indices up to 10000 only.
          if (room <= 0 || x.currentStock >= kMaxStockIndex || IndexInsert(working, x.currentStock + 1)) {
            tui::ErrorBeep();
          } else {
            x.record = working;
            ++x.currentStock;
            --room;
            // This only marks the cached copy as changed; the file gets it on eviction or in
            // CloseExchange, so a write error may surface later.
            WriteStock(x.record, x.currentStock);
            x.lastStock = x.currentStock;
            stored = true;
          }
        }
        tui::ScreenWrite(std::string(27, ' '), 11, 52, 0);
        continue;
      }
      tui::HelpContext = 19;
      std::uint8_t answer = 0;
      tui::AskChoice("Börse erzeugen verlassen (J/N) ? "_cp, 16, 12, app::Config[17], YesNoReturn(), answer);
      // The trailing blanks wipe the rest of the longer question written at the same place.
      tui::ScreenWrite("Ende mit <RETURN>.                 ", 16, 12, app::Config[12]);
      if (answer == 'J') break;
      askExit = false;
    }
    if (newExchange && x.currentStock == -1) {
      // A new exchange left without stocks is not kept.
      CloseExchange(x.loaded);
      // CloseExchange has cleared loaded by now, so the end routine will not try to close this
      // file again.
      dos::Delete(x.path + x.fileName);
      x.fileName.clear();
    } else if (!stored && x.currentStock >= 0) {
      // Nothing appended: the record buffer follows the current stock again.
      ReadStock(x.record, x.currentStock);
    }
  }

  tui::FreeMenuTree(kindMenu);
}

}  // namespace kurvan::store
