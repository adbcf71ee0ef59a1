/*
 * Brings the program up, shows its opening screen and takes it down again after the main loop.
 * InitModules sets up the modules in an order that later ones depend on; ProgramBody then checks
 * for another instance, opens help, registers graphics and runs the loop. The opening screen is
 * built as a complete image of character and attribute bytes and copied over the screen, while
 * DrawTitleScreen writes into a shown window. Both draw the program name from the same letter
 * shapes through LogoRow.
 */
#include "app/startup.h"

#include <string>

#include "app/clock.h"
#include "app/services/config.h"
#include "app/mainloop.h"
#include "analysis/stats.h"
#include "calendar/calendar.h"
#include "charts/graph.h"
#include "charts/graphtext.h"
#include "charts/littfont.h"
#include "listings/listing.h"
#include "store/extended_memory.h"
#include "store/record_cache.h"
#include "tui/entry.h"
#include "tui/picklist.h"
#include "app/services/filefailures.h"
#include "app/services/messages.h"
#include "dos/criterr.h"
#include "dos/instance.h"
#include "dos/shell.h"
#include "dos/vectorslots.h"
#include "help/help.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/exitchain.h"
#include "platform/memory.h"
#include "tui/menus.h"
#include "store/nameindex.h"
#include "tui/helpcontext.h"
#include "tui/screen.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::app {

using namespace platform::literals;

void InitModules() {
  tui::InitScreen();
  tui::InitWindows();
  dos::InitVectorSlots();
  dos::InitInstanceGuard();
  dos::InitCriticalErrorHandler();
  dos::InitDosShell();
  charts::GraphText::InitGraphText();
  help::InitHelp();
  tui::InitEntryFields();
  tui::InitPickList();
  tui::InitMenus();
  // Needs the screen module, since it maps colours through tui. It has to precede InitMessages,
  // which reads Config bytes 22 to 24, and it resets the calendar's working state before
  // InitCalendar runs.
  InitConfig();
  store::InitExtendedMemory();
  calendar::InitCalendar();
  // Comes after InitHelp because it temporarily changes the help colours and opens a help store.
  InitMessages();
  store::InitRecordCache();
  // The critical-error box that follows asks whether to try again.
  store::WriteBackTrouble = [](int rc) {
    // Only real message numbers pass. A write-protected medium gives -1 and a critical error gives
    // 0, and neither shows a message here.
    if (const int message = FileFailureMessage(rc, FileUse::Writing); message > 0) ShowMessage(message);
  };
  store::InitNameIndex();
  listings::InitListings();
  analysis::InitAnalysis();
  InitClock();
}

namespace {

// Letter shapes of the program name, 6 columns by 7 rows each.
constexpr const char* kLetters[6][7] = {
    {"##..##", "##.##.", "####..", "###...", "####..", "##.##.", "##..##"},  // K
    {"##..##", "##..##", "##..##", "##..##", "##..##", "##..##", ".####."},  // U
    {"#####.", "##..##", "##..##", "#####.", "####..", "##.##.", "##..##"},  // R
    {"##..##", "##..##", "##..##", "##..##", ".####.", ".####.", "..##.."},  // V
    {"..##..", ".####.", "##..##", "##..##", "######", "##..##", "##..##"},  // A
    {"##..##", "###.##", "######", "##.###", "##..##", "##..##", "##..##"},  // N
};
constexpr int kLetterPitch = 8;  // 6 columns, one for the shadow, one blank

// Answers false outside the letters, so LogoRow can ask for the cell above and to the left even at
// the edge. Column 13 is letter 1, column 5 of its shape; columns 6 and 7 of each pitch are empty.
bool LetterCell(int row, int col) {
  if (row < 0 || row >= 7 || col < 0) return false;
  int letter = col / kLetterPitch, x = col % kLetterPitch;
  if (letter >= 6 || x >= 6) return false;
  return kLetters[letter][row][x] == '#';
}

// One row of the name in block letters, with a shade cast one cell down and right.
std::string LogoRow(int row, std::uint8_t solid, std::uint8_t shade, int width) {
  std::string s;
  for (int col = 0; col < width; ++col) {
    // The letter itself goes before its shade. A shade of 0 turns the shadow off.
    if (LetterCell(row, col))
      s.push_back(static_cast<char>(solid));
    else if (shade && LetterCell(row - 1, col - 1))
      s.push_back(static_cast<char>(shade));
    else
      s.push_back(' ');
  }
  return s;
}

// Writes text into a screen image of two bytes per cell, character first, then attribute. Rows and
// columns count from 1: row 2, column 4 is cell 83, bytes 166 and 167. It keeps a reference, so
// the array has to outlive it.
class ImageBuilder {
 public:
  explicit ImageBuilder(std::array<std::uint8_t, platform::kScreenCells * 2>& cells) : cells_(cells) {
    for (int i = 0; i < platform::kScreenCells; ++i) Put(i, ' ', 0x0F);
  }
  // Text past column 80 is dropped instead of running into the next row. The row is not checked,
  // and each byte fills one cell, so the text has to be in the screen's code page.
  void Write(int row, int col, std::string_view text, std::uint8_t attr) {
    for (char c : text) {
      if (col > 80) break;
      Put((row - 1) * 80 + (col - 1), static_cast<std::uint8_t>(c), attr);
      ++col;
    }
  }
  // Both end columns are included, and neither is checked against the screen.
  void Fill(int row, int fromCol, int toCol, std::uint8_t attr) {
    for (int c = fromCol; c <= toCol; ++c) Put((row - 1) * 80 + (c - 1), ' ', attr);
  }
  // An odd remainder goes to the right: 55 characters in columns 1 to 80 start at column 13. The
  // text has to fit the range, as a wider one can start left of fromCol.
  void Centre(int row, int fromCol, int toCol, std::string_view text, std::uint8_t attr) {
    int width = toCol - fromCol + 1;
    Write(row, fromCol + (width - static_cast<int>(text.size())) / 2, text, attr);
  }

 private:
  // The one place that knows the byte layout; cell counts from 0 and has to be below kScreenCells.
  void Put(int cell, std::uint8_t ch, std::uint8_t attr) {
    cells_[static_cast<std::size_t>(cell) * 2] = ch;
    cells_[static_cast<std::size_t>(cell) * 2 + 1] = attr;
  }
  std::array<std::uint8_t, platform::kScreenCells * 2>& cells_;
};

// Later writes replace earlier ones, so backgrounds are filled before frames and texts go on top.
std::array<std::uint8_t, platform::kScreenCells * 2> MakeStartupScreen() {
  std::array<std::uint8_t, platform::kScreenCells * 2> cells{};
  ImageBuilder img(cells);
  // Rows 2-11: a double-line frame, black on light grey, around the logo.
  constexpr std::uint8_t kFrame = 0x70;
  const int left = 4, right = 77;
  for (int row = 2; row <= 11; ++row) img.Fill(row, left, right, kFrame);
  img.Write(2, left, "╔"_cp, kFrame);
  img.Write(2, right, "╗"_cp, kFrame);
  img.Write(11, left, "╚"_cp, kFrame);
  img.Write(11, right, "╝"_cp, kFrame);
  for (int c = left + 1; c < right; ++c) {
    img.Write(2, c, "═"_cp, kFrame);
    img.Write(11, c, "═"_cp, kFrame);
  }
  for (int row = 3; row <= 10; ++row) {
    img.Write(row, left, "║"_cp, kFrame);
    img.Write(row, right, "║"_cp, kFrame);
  }
  // Rows 3 to 9 take the seven letter rows. The inside is 72 columns wide and the logo 47, so it
  // starts at column 17. The shade below the last letter row is left out, because row 10 holds the
  // text line.
  for (int r = 0; r < 7; ++r) img.Centre(3 + r, left + 1, right - 1, LogoRow(r, "█"_cp.data[0], "▒"_cp.data[0], 47), kFrame);
  img.Centre(10, left + 1, right - 1, "Kurse · Graphik · Trend · Listen   ·   Version 1.1 dt"_cp, kFrame);
  // Rows 13-17: what the program does.
  img.Centre(13, 1, 80, "Ein Aktienanalyseprogramm für den deutschen Aktienmarkt"_cp.str(), 0x0C);
  img.Centre(14, 1, 80, "Börsen mit bis zu 10001 Wertpapieren, ein Kurs für jeden Tag des Jahres"_cp.str(), 0x0B);
  img.Centre(15, 1, 80, "Wochen-, Monats- und Jahresgraphiken · Trendbewertung · Kurslisten"_cp.str(), 0x0B);
  img.Centre(16, 1, 80, "Feiertage, Ostern und Buß- und Bettag kennt KURVAN von selbst"_cp.str(), 0x0B);
  img.Centre(17, 1, 80, "Hilfe zu jedem Dialog mit <Alt H>"_cp.str(), 0x0C);
  img.Write(19, 26, "!!! Bitte eine Taste drücken !!!"_cp.str(), 0x8F);
  for (int row = 21; row <= 23; ++row) img.Fill(row, 1, 80, 0x20);
  // Exactly 80 characters, so it fills the row from column 1; a longer text would lose its end or
  // start too far left.
  img.Centre(22, 1, 80, "!!!  WICHTIG, WICHTIG: BITTE DIESES PROGRAMM JEDEM KOPIEREN, DEN SIE KENNEN. !!!"_cp.str(),
             0x20);
  img.Centre(25, 1, 80, "KURVAN · Kursverwaltung und Trendanalyse für Privatanleger"_cp.str(), 0x0D);
  return cells;
}

}  // namespace

// Built on the first call and kept, so the pointer ProgramBody takes from it stays valid.
const std::array<std::uint8_t, platform::kScreenCells * 2>& StartupScreenImage() {
  static const auto image = MakeStartupScreen();
  return image;
}

// Eight rows for seven rows of letters: the last holds only the shade cast by the row above.
const std::array<std::string, 8>& TitleLogo() {
  static const std::array<std::string, 8> logo = [] {
    std::array<std::string, 8> lines;
    constexpr int kWidth = 6 * kLetterPitch - 1;  // the last letter's shade included
    for (int r = 0; r < 8; ++r) {
      std::string row = LogoRow(r, "▓"_cp.data[0], "░"_cp.data[0], kWidth);
      // 47 columns of logo leave 8, four blanks on each side, so each row has 55 characters.
      int pad = 55 - kWidth;
      lines[static_cast<std::size_t>(r)] = std::string(static_cast<std::size_t>(pad / 2), ' ') + row +
                                           std::string(static_cast<std::size_t>(pad - pad / 2), ' ');
    }
    return lines;
  }();
  return logo;
}

// Returns the shown window, or null when it cannot be made, in which case nothing is drawn.
tui::TextWindow* DrawTitleScreen(const TitleColours& colours) {
  tui::TextWindow* main = nullptr;
  if (!tui::NewTextWindow(main, 1, 1, 80, 24, false, true, false, colours.windowText, colours.windowFrame,
                          colours.windowTitle, ""))
    return nullptr;
  // Shown before the writes below, which go to fixed screen positions and would otherwise be
  // covered by the window.
  tui::ShowWindow(main);
  tui::ScreenWrite(std::string(80, ' '), 1, 1, colours.bar);
  // The 17 characters end exactly at column 80.
  tui::ScreenWrite("KURVAN Ver 1.1 dt", 1, 64, colours.bar);
  for (int i = 0; i < 8; ++i)
    tui::ScreenWrite(tui::CenterText(TitleLogo()[static_cast<std::size_t>(i)], 79), 9 + i, 1, colours.title);
  tui::ScreenWrite("            Ein Aktienanalyseprogramm, für den deutschen Aktienmarkt."_cp.str(), 18, 1,
                   colours.title);
  tui::ScreenWrite(tui::CenterText("Hilfe mit <Alt H>", 79), 20, 1, colours.hint);
  return main;
}

// Returns 0 after a normal run and 1 when another instance is active. The steps after the main
// loop undo what was set up before it, and they run only on the normal way out.
int ProgramBody() {
  tui::BreakCheck = false;
  platform::HeapMark mark = platform::MarkHeap();
  // A 40-column text mode becomes the 80-column mode of the same kind.
  std::uint8_t mode = tui::ReadVideoMode();
  // Mode 0 becomes 2 and mode 1 becomes 3; other modes are left as they are.
  if (mode == 0) tui::SetTextMode(2);
  if (mode == 1) tui::SetTextMode(3);
  // Registration can still be lost to an instance that started a moment earlier.
  bool refused = dos::InstanceIsResident(kInstanceId);
  if (!refused) {
    dos::RegisterInstance(kInstanceId);
    refused = !dos::InstanceRegistered();
  }
  // Leaves before help, graphics and the main loop are set up.
  if (refused) {
    platform::WriteLineAtEnd("");
    platform::WriteLineAtEnd("Kurvan ist bereits aktiv, kann also nicht noch einmal gestartet werden.");
    return 1;
  }
  help::OpenProgramHelp();
  tui::HelpContext = 1;
  // Graphics needs no driver or font file: the program carries both.
  for (int driver : {charts::CGA, charts::EGA, charts::HercMono, charts::ATT400, charts::PC3270})
    charts::registerbgidriver(driver);
  // Registered before the main loop so that charts drawn from it find the font.
  charts::GraphText::registerFont(charts::LittFont());
  tui::WindowDefaults.zoom = true;
  tui::WindowDefaults.zoomSound = false;

  tui::CursorHidden();
  // Overwrites the whole screen directly, without a window. The cursor is hidden first so that it
  // does not show in the picture.
  tui::MoveCells(StartupScreenImage().data(), tui::ScreenCells(), platform::kScreenCells);
  // Holds the picture until a key is pressed; the key itself is not used.
  tui::ReadKeyChar();
  tui::CursorBlock();

  RunMainLoop();

  // Set before ClearWindow, so that the screen is cleared in the normal attribute and not in the
  // last colour used.
  tui::CurrentAttr = 7;
  tui::ClearWindow();
  tui::CursorNormal();
  help::RemoveHelpKey();
  // Without this step the program would still count as active, and a later start could be refused.
  dos::UnregisterInstance();
  // Frees what was taken from this heap since the mark, so it has to follow the last step that
  // uses such memory.
  platform::ReleaseHeap(mark);
  tui::BreakCheck = true;
  return 0;
}

}  // namespace kurvan::app
