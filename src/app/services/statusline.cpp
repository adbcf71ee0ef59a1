/*
 * Paints rows 2 and 24 from the exchange state, the date and the owner's name, and opens or closes
 * a small box for notices. DrawStatusLine writes straight to fixed screen columns and relies on
 * the order of its writes, as several fields reach into the next one. The owner's name is fetched
 * on the first drawing and then kept in OwnerText.
 */
#include "app/services/statusline.h"

#include "app/services/config.h"
#include "platform/cp437.h"
#include "platform/system.h"
#include "platform/timer.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/stock_record.h"
#include "tui/screen.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::app {

using namespace platform::literals;

std::string OwnerText;

namespace {
// The owner text ends before the stock part of row 24 begins.
constexpr std::size_t kOwnerRoom = 36;
}

void DrawStatusLine(std::string_view title) {
  const store::ExchangeState& ex = store::Exchange;
  // Row 2. Later writes overwrite earlier ones where they overlap.
  tui::ScreenWrite(tui::PadRight(" " + std::string(title.substr(0, 22)), 23).substr(0, 23), 2, 1, Config[28]);
  // Covers the last two of the 23 title columns, so at most 20 characters of the title remain
  // visible behind the leading blank.
  tui::ScreenWrite("Börse:"_cp, 2, 22, Config[29]);
  // The seven blanks clear what a longer name left behind: even a one-letter name reaches column
  // 35. Any excess is covered by the year field.
  tui::ScreenWrite(ex.fileName.empty() ? std::string("keine   ") : store::ExchangeNameOf(ex.fileName) + std::string(7, ' '),
                   2, 28, Config[30]);
  tui::ScreenWrite(" Jahr: ", 2, 36, Config[29]);
  if (tui::ExtensionOf(ex.fileName).empty()) {
    tui::ScreenWrite("????", 2, 42, Config[30]);
  } else {
    tui::ScreenWrite(tui::FormatPicture("@@@@", store::YearOfFileName(ex.fileName, 0)), 2, 42, Config[30]);
  }
  tui::ScreenWrite(" Datum:", 2, 46, Config[29]);
  const platform::SystemDate today = platform::Today();
  tui::ScreenWrite(tui::FormatPicture("@@", today.day) + "." + tui::FormatPicture("@@", today.month) + "." +
                       tui::FormatPicture("@@@@", today.year) + " ",
                   2, 53, Config[30]);
  // Stock indexes count from 0 and -1 means none, so the display shows 0 for no stock and 1 for
  // the first.
  tui::ScreenWrite("Aktie:" + tui::FormatPicture("#####", ex.currentStock + 1) + ":" +
                       tui::FormatPicture("#####", ex.lastStock + 1),
                   2, 64, Config[28]);

  // Row 24.
  if (OwnerText.empty()) OwnerText = platform::OwnerName();
  tui::ScreenWrite("Benutzer:" + OwnerText.substr(0, kOwnerRoom), 24, 1, Config[26]);
  const std::string kind = store::KindName(ex.record.kind);
  if (!kind.empty()) tui::ScreenWrite(" " + kind + ": ", 24, 46, Config[27]);
  // The name starts at column 48 plus the length of the kind, on the blank after the colon. A kind
  // of 5 letters gives 28 columns, 53 to 80.
  const int room = 33 - static_cast<int>(kind.size());
  std::string stock = ex.currentStock == -1 ? std::string(25, ' ') : tui::PadRight(ex.record.Name(), room);
  if (ex.currentStock != -1 && static_cast<int>(stock.size()) > room) stock.resize(static_cast<std::size_t>(room));
  tui::ScreenWrite(stock, 24, 48 + static_cast<int>(kind.size()), Config[27]);
}

void ShowNotice(std::string_view text) {
  if (text.empty()) {
    // Takes the topmost window, whichever it is, so windows opened after the notice have to be
    // closed first.
    if (tui::TextWindow* window = tui::HideWindow()) tui::FreeWindow(window);
    return;
  }
  tui::TextWindow* window = nullptr;
  if (!tui::NewTextWindow(window, 10, 16, 70, 18, true, true, false, Config[22], Config[23], Config[24], ""))
    return;
  // A window that cannot be shown is freed at once, and the notice is silently dropped.
  if (!tui::ShowWindow(window)) {
    tui::FreeWindow(window);
    return;
  }
  tui::MoveCursor(1, 1);
  tui::TextOut(tui::CenterText(text, 58));
}

}  // namespace kurvan::app
