#include "store/screens/indexnotices.h"

#include "app/services/config.h"
#include "app/services/statusline.h"
#include "calendar/calendar.h"
#include "platform/cp437.h"
#include "store/nameindex.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::store {

using namespace platform::literals;

void IndexBuild() {
  app::DrawStatusLine("Index Datei erzeugen");
  app::ShowNotice("Bitte warten ...");
  RebuildIndexFromFile();
  app::ShowNotice("");
}

void IndexBuild(const std::vector<std::string>& names) {
  app::DrawStatusLine("Index Datei erzeugen");
  app::ShowNotice("Bitte warten ...");
  RebuildIndexFromNames(names);
  app::ShowNotice("");
}

void IndexLoad() {
  app::DrawStatusLine("Index Datei laden");
  app::ShowNotice("Bitte warten ...");
  calendar::HolidayMode = calendar::kModeNormal;
  const bool fits = ReadIndexOfExchange();
  app::ShowNotice("");
  // A file that does not belong to this exchange and year is replaced by a rebuild;
  // entries already taken from it must not linger, or every stock would count twice.
  if (!fits) IndexBuild();
}

void IndexSave(const std::string& path, const std::string& fileName) {
  app::DrawStatusLine("Index Datei sichern");
  tui::ScopedWindow window(12, 18, 65, 20, true, true, false, app::Config[22], app::Config[23], app::Config[24], "");
  const bool shown = window.Show();
  WriteIndexFile(path, fileName, [&] {
    if (!shown) return;
    tui::ClearWindow();
    tui::ScreenWrite("    Bitte warten, Index Datei wird gesichert."_cp, 19, 13,
                     static_cast<std::uint8_t>(app::Config[22] | 0x80));
    tui::MoveCursorAbs(13 + 45, 19);
    tui::ClearToLineEnd();
  });
}

}  // namespace kurvan::store
