/*
 * Runs the menu in a loop, passes each chosen code to DispatchCommand and applies the MenuAfter it
 * returns, until g_quit is set. The commands that need the whole screen live here too: they copy
 * the text cells into a heap buffer, do their work and copy the cells back. RunMainLoop builds
 * MainMenu, which these commands close themselves, so they rely on the loop having set it up.
 */
#include "app/mainloop.h"

#include <cstdio>

#include "app/clock.h"
#include "app/commands.h"
#include "app/services/config.h"
#include "app/mainmenu.h"
#include "app/services/messages.h"
#include "app/startup.h"
#include "app/services/statusline.h"
#include "charts/graph.h"
#include "charts/screens/chart.h"
#include "dos/shell.h"
#include "help/help.h"
#include "platform/cp437.h"
#include "platform/memory.h"
#include "store/exchange_state.h"
#include "store/nameindex.h"
#include "store/screens/indexnotices.h"
#include "store/record_cache.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::app {

using namespace platform::literals;

namespace {
constexpr std::size_t kScreenBytes = 4000;
bool g_quit = false;
// The help file's topic count when the loop started; the index command lowers it for
// its list and puts this back.
std::uint16_t g_helpTopicCount = 0;

// Returns null when no free block is large enough; otherwise the caller owns the block and returns
// it with FreeMem and the same kScreenBytes.
std::uint8_t* AllocateScreenBuffer() {
  if (platform::MaxAvail() < kScreenBytes) return nullptr;
  platform::SoftFailScope soft;
  return static_cast<std::uint8_t*>(platform::GetMem(kScreenBytes));
}

void ApplyMenuAfter(MenuAfter after) {
  switch (after) {
    case MenuAfter::Collapsed:
      tui::CloseMenu(MainMenu, false);
      break;
    case MenuAfter::Reset:
      tui::CloseMenu(MainMenu, true);
      break;
    case MenuAfter::Quit:
      g_quit = true;
      break;
    case MenuAfter::Unchanged:
      break;
  }
}
}  // namespace

bool QuitRequested() { return g_quit; }

// Also the way out when the menu cannot be built or run, so it must cope with no exchange loaded;
// the index is then not saved.
void QuitProgram() {
  g_quit = true;
  store::ExchangeState& ex = store::Exchange;
  // The records reach the file before the index that names them.
  const bool saveIndex = ex.loaded && ex.indexChanged;
  store::CloseExchange(ex.loaded);
  if (saveIndex) store::IndexSave(ex.path, ex.fileName);
}

// Without a screen buffer no shell is started, since the screen could not be restored; only the
// menu collapses.
void RunShellCommand() {
  if (std::uint8_t* buffer = AllocateScreenBuffer()) {
    tui::MoveCells(tui::ScreenCells(), buffer, platform::kScreenCells);
    const tui::WindowRect saved = tui::TextWindowRect;
    tui::SetTextWindow(1, 1, tui::ScreenInfo.Columns, tui::ScreenInfo.Rows);
    tui::ClearWindow();
    char free[16];
    std::snprintf(free, sizeof free, "%7lu", static_cast<unsigned long>(platform::MemAvail() & 0xFFFFFFFFu));
    const std::string first = "Sie haben noch " + std::string(free) + " Bytes frei.";
    const std::string second = "Mit   EXIT<Return>   zurück in KURVAN."_cp;
    tui::TextOutLn(first);
    tui::TextOutLn(second);
    // The clock and the help hot key stay hooked while the shell runs.
    if (dos::RunDosCommand("", true, first + "\n" + second + "\n") != 0) tui::ErrorBeep();
    tui::MoveCells(buffer, tui::ScreenCells(), platform::kScreenCells);
    // The saved rectangle counts from 0 but SetTextWindow from 1, hence the + 1 on all four edges.
    tui::SetTextWindow(saved.left + 1, saved.top + 1, saved.right + 1, saved.bottom + 1);
    platform::FreeMem(buffer, kScreenBytes);
  }
  tui::CloseMenu(MainMenu, false);
}

void RunHelpCommand() {
  if (!help::HelpAvailable()) {
    ShowMessage(12);
    return;
  }
  help::HelpSource* file = help::HelpFile;
  // Only the first topics are offered; a shorter file offers what it has.
  file->SetTopicCount(std::min<std::uint16_t>(g_helpTopicCount, help::kIndexTopics));
  const int topic = help::HelpIndex(file, 20, 8, 16, 1);
  // The full count must be back before the topic is shown, and also when nothing was chosen (topic
  // below 1).
  file->SetTopicCount(g_helpTopicCount);
  if (topic >= 1) help::ShowHelpTopic(file, topic);
}

void RunChartCommand(int kind) {
  const ChartAction& draw = GetChartAction();
  // The clock is stopped before the switch to graphics, and StartClock at the end runs on both
  // paths, with or without a buffer.
  StopClock();
  // Closed before the cells are saved, so the screen copied back later has no open menu on it.
  tui::CloseMenu(MainMenu, false);
  std::uint8_t* buffer = AllocateScreenBuffer();
  if (buffer) {
    tui::MoveCells(tui::ScreenCells(), buffer, platform::kScreenCells);
    int driver = charts::Detect, mode = 0;
    charts::initgraph(driver, mode, "/");
    charts::GraphicsActive = 1;
    // A failed initgraph only replaces the chart by a message; closegraph and the restoring of the
    // screen still follow.
    if (charts::graphresult() != charts::grOk)
      ShowMessage(8);
    else if (draw)
      draw(kind);
    else
      charts::ShowChart(kind);
    charts::closegraph();
    charts::GraphicsActive = 0;
    tui::MoveCells(buffer, tui::ScreenCells(), platform::kScreenCells);
    platform::FreeMem(buffer, kScreenBytes);
  }
  StartClock();
}

void RunMainLoop() {
  if (help::HelpAvailable()) g_helpTopicCount = help::HelpFile->TopicCount();
  help::HelpContext = 2;
  g_quit = false;
  tui::TextWindow* mainWindow =
      DrawTitleScreen({Config[2], Config[12], Config[14], Config[19], Config[20], Config[21]});
  MainMenu = BuildMainMenu();
  // Replaces the place set by InitClock, before the first tick can draw there.
  ClockPlace.row = 1;
  ClockPlace.column = 53;
  ClockPlace.attr = BarColour();
  StartClock();

  while (!g_quit) {
    DrawStatusLine("Hauptmenü"_cp);
    help::HelpContext = 2;
    tui::MenuKey key = 0;
    const int code = tui::RunMenu(MainMenu, key);
    tui::SetBorderChars(0xBA, 0xCD, 0xBC, 0xBB, 0xC8, 0xC9);
    if (tui::MenuError || !MainMenu) {
      // Without memory for its menu the program can take no command; it ends as if
      // the user had chosen "Quit" / "Ja", closing the exchange cleanly.
      QuitProgram();
      break;
    }
    // Only the low byte of RunMenu's result is the command code; the key travels separately
    // because Esc and Return change what some codes do.
    ApplyMenuAfter(DispatchCommand(code & 0xFF, key));
  }

  if (mainWindow) {
    tui::HideWindow();
    tui::FreeWindow(mainWindow);
  }
  tui::FreeMenuTree(MainMenu);
  StopClock();
}

}  // namespace kurvan::app
