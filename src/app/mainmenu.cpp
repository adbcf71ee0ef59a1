/*
 * Builds the pull-down menu tree and carries out the command codes its entries yield.
 * DispatchCommand takes a code, checks through RunWithExchange that an exchange is loaded where
 * one is needed, and lets Run pick the operation: a replacement from the Actions map first, else
 * the built-in one. Its MenuAfter result tells the main loop what to do with the open menu. The
 * holiday entries are the exception: they only set calendar::HolidayMode, which HolidayDecorator
 * reads to mark the active one.
 */
#include "app/mainmenu.h"

#include <map>

#include "analysis/screens/analysisscreens.h"
#include "app/commands.h"
#include "app/services/config.h"
#include "app/services/messages.h"
#include "calendar/calendar.h"
#include "calendar/screens/priceupdate.h"
#include "listings/screens/listings.h"
#include "platform/cp437.h"
#include "store/screens/addstocks.h"
#include "store/exchange_state.h"
#include "store/screens/exchanges.h"
#include "store/screens/maintenance.h"

namespace kurvan::app {

using namespace platform::literals;

tui::MenuTree* MainMenu = nullptr;

namespace {

constexpr tui::MenuFrame kDropDownFrame = {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};
constexpr tui::MenuFrame kDoubleFrame = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};

// The operations that other subsystems carry out for a command code, or nullptr.
CommandAction BuiltInAction(int code) {
  switch (code) {
    case CmdLoad: return &store::LoadExchangeCommand;
    case CmdCreate: return &store::CreateExchangeCommand;
    case CmdAddStocks: return [] { store::AddStocks(false); };
    case CmdDeleteStocks: return &store::DeleteStocks;
    case CmdSortYes: return &store::SortStocks;
    case CmdNewYear: return &store::NewYear;
    case CmdDeleteYes: return &store::DeleteExchangeCommand;
    case CmdMerge: return &store::MergeExchange;
    case CmdRename: return &store::RenameStock;
    // The lambda reads the current stock and the record when the command runs, not when the action
    // is looked up.
    case CmdUpdateOne: return [] { calendar::UpdateOneStock(store::Exchange.currentStock, store::Exchange.record); };
    case CmdUpdateAll: return [] { calendar::UpdateAllStocks(store::Exchange.currentStock, store::Exchange.record); };
    case CmdAnalysisOne: return &analysis::AnalyseOneStock;
    case CmdAnalysisAll: return &analysis::AnalyseAllStocks;
    case CmdListOne: return &listings::ListOneStock;
    case CmdListAll: return &listings::ListAllStocks;
    default: return nullptr;
  }
}

// Operations put in place of the built-in ones (tests).
std::map<int, CommandAction>& Actions() {
  // Created on first use, so a replacement can be set at any time without depending on the order
  // of static initialisation.
  static std::map<int, CommandAction> actions;
  return actions;
}
ChartAction& Chart() {
  static ChartAction chart;
  return chart;
}

void Run(int code) {
  auto it = Actions().find(code);
  // A copy, so the action stays valid even if it replaces or erases its own map entry while
  // running. A code with neither a replacement nor a built-in action does nothing.
  const CommandAction action = it != Actions().end() ? it->second : BuiltInAction(code);
  if (action) action();
}

// The commands that change the loaded exchange (its records, its stocks or its file).
bool ChangesExchange(int code) {
  // A new command that writes to the exchange must be listed here, or RunWithExchange runs it
  // without asking MayChangeExchange.
  switch (code) {
    case CmdAddStocks:
    case CmdDeleteStocks:
    case CmdSortYes:
    case CmdDeleteYes:
    case CmdMerge:
    case CmdRename:
    case CmdUpdateOne:
    case CmdUpdateAll:
      return true;
    default:
      return false;
  }
}

// A command that needs a loaded exchange: message 3 without one, else its operation;
// one that changes it runs only when the exchange may be written.
// Returns whether the operation ran.
bool RunWithExchange(int code) {
  if (!store::Exchange.loaded) {
    ShowMessage(3);
    return false;
  }
  if (ChangesExchange(code) && !store::MayChangeExchange()) return false;
  Run(code);
  // True means only that the checks passed; Run reports nothing back, so a cancelled operation
  // counts as run too.
  return true;
}

// Every call needs its own EndMenuBox, since boxes nest.
void Box(int left, int top, tui::MenuOrientation orientation, const tui::MenuFrame& frame,
         std::string_view title) {
  tui::BeginMenuBox(left, top, kHintRow, orientation, frame, MainMenuColours(), title);
}

}  // namespace

// Overwrites the first character of the three holiday entries, with the mark or a blank, and
// passes other texts through. The range check and the subtraction need the three codes to be
// consecutive: with HolidayMode 1, the entry whose code is CmdHolidayNormal + 1 gets the mark.
void HolidayDecorator(std::string& result, std::string_view text, std::int32_t code) {
  result = std::string(text);
  if (code < CmdHolidayNormal || code > CmdWeekendsOff || result.empty()) return;
  result[0] = calendar::HolidayMode == code - CmdHolidayNormal ? static_cast<char>(0xFB) : ' ';
}

void SetCommandAction(int code, CommandAction action) {
  // An empty action removes the replacement, which brings the built-in operation back.
  if (action)
    Actions()[code] = std::move(action);
  else
    Actions().erase(code);
}
// An empty action makes RunChartCommand fall back to charts::ShowChart.
void SetChartAction(ChartAction action) { Chart() = std::move(action); }
const ChartAction& GetChartAction() { return Chart(); }

// The order of calls makes the tree: a Box opened right after an entry with code 0 is that entry's
// submenu, and EndMenuBox returns to the box around it. An entry's second argument is its column
// in the bar but its row in a list. The third is a character position, counted from 1, that lands
// on a different letter for each entry of a box: "Analyse" uses 2 because "Aktualisieren" already
// has the A.
tui::MenuTree* BuildMainMenu() {
  tui::MenuTree* tree = tui::NewMenuTree(tui::MenuKeySet{}, &HolidayDecorator);
  if (!tree) return nullptr;
  using tui::AddMenuEntry;
  using tui::EndMenuBox;
  Box(1, 1, tui::MenuBar, tui::kMenuNoFrame, "");
  AddMenuEntry("Börse"_cp, 6, 1, 0, "Börse: Laden, Erzeugen, Bearbeiten oder Löschen."_cp);
  Box(3, 3, tui::MenuList, kDropDownFrame, "Börse"_cp);
  AddMenuEntry("Laden", 1, 1, CmdLoad, "Laden einer existierenden Börse."_cp);
  AddMenuEntry("Erzeugen", 2, 1, CmdCreate, "Erzeugen einer neuen Börse."_cp);
  AddMenuEntry("Bearbeiten", 3, 1, 0,
               "Bearbeiten einer Börse: Aktien hinzufügen, löschen, sortieren, neues Jahr."_cp);
  Box(16, 5, tui::MenuList, kDropDownFrame, "");
  AddMenuEntry("Eingeben", 1, 1, CmdAddStocks, "Eingeben neuer Aktien, in eine existierende Börse."_cp);
  AddMenuEntry("Löschen"_cp, 2, 1, CmdDeleteStocks, "Löschen von Aktien in einer Börse."_cp);
  AddMenuEntry("Sortieren", 3, 1, 0, "Eine Börse Alphabetisch Sortieren."_cp);
  Box(41, 7, tui::MenuList, kDropDownFrame, "");
  AddMenuEntry("Nein", 1, 1, CmdSortNo, "Börse nicht sortieren."_cp);
  AddMenuEntry("Ja", 2, 1, CmdSortYes, "Börse sortieren."_cp);
  EndMenuBox();
  AddMenuEntry("Neues Jahr", 4, 1, CmdNewYear, "Eine existierende Börse wird in neues Jahr übertragen."_cp);
  AddMenuEntry("Zusammenfügen"_cp, 5, 1, CmdMerge, "Aus zwei Börsen wird eine Börse."_cp);
  AddMenuEntry("Ändern des Aktiennames"_cp, 6, 3, CmdRename, "Ändern des Aktiennamens."_cp);
  EndMenuBox();
  AddMenuEntry("Löschen"_cp, 4, 3, 0, "Löschen der Börse."_cp);
  Box(16, 7, tui::MenuList, kDropDownFrame, "");
  AddMenuEntry("Nein", 1, 1, CmdDeleteNo, "Geladene Börse nicht löschen."_cp);
  AddMenuEntry("Ja", 2, 1, CmdDeleteYes, "Börse löschen."_cp);
  EndMenuBox();
  EndMenuBox();

  AddMenuEntry("Bearbeiten", 15, 2, 0, "Aktie: Aktualisieren, Graphik, Berechnen, Ausgabe oder Feiertage.");
  Box(13, 3, tui::MenuList, kDropDownFrame, "Bearbeiten");
  AddMenuEntry("Aktualisieren", 1, 1, 0, "Aktualisieren von Aktienkursen.");
  // The submenus of this list open at the entry's row plus 2: "Graphik" in row 2 at 4, "Feiertage"
  // in row 5 at 7. Moving an entry means moving its box as well.
  Box(29, 3, tui::MenuList, kDropDownFrame, "");
  AddMenuEntry("Eine Aktie", 1, 1, CmdUpdateOne, "Aktualisieren einer Aktie.");
  AddMenuEntry("Alle Aktien", 2, 1, CmdUpdateAll, "Aktualisieren aller Aktien.");
  EndMenuBox();
  AddMenuEntry("Graphik", 2, 1, 0, "Graphische Auswertung eines Aktienkurses.");
  Box(29, 4, tui::MenuList, kDropDownFrame, "");
  AddMenuEntry("Woche", 1, 1, CmdWeek, "Darstellung einer Woche als Graphik.");
  AddMenuEntry("Monat", 2, 1, CmdMonth, "Darstellung eines Monats als Graphik.");
  AddMenuEntry("Jahr", 3, 1, CmdYear, "Darstellung eines Jahres als Graphik.");
  EndMenuBox();
  AddMenuEntry("Analyse", 3, 2, 0, "Aktienkursanalyse für Aktien."_cp);
  Box(29, 5, tui::MenuList, kDropDownFrame, "");
  AddMenuEntry("Eine Aktie ", 1, 1, CmdAnalysisOne, "Analyse für eine Aktie."_cp);
  AddMenuEntry("Alle Aktien", 2, 1, CmdAnalysisAll, "Analyse für alle Aktien."_cp);
  EndMenuBox();
  AddMenuEntry("Ausgabe", 4, 2, 0, "Ausgabe der Aktienkurse auf Bildschirm, Drucker oder Datenträger."_cp);
  Box(29, 6, tui::MenuList, kDropDownFrame, "");
  AddMenuEntry("Eine Aktie ", 1, 1, CmdListOne, "Ausgabe einer Aktie in einem bestimmten Zeitraum.");
  AddMenuEntry("Alle Aktien", 2, 1, CmdListAll, "Ausgabe aller Aktien in einem bestimmten Zeitraum.");
  EndMenuBox();
  AddMenuEntry("Feiertage", 5, 1, 0, "Ändern der Tage an denen eine Kurseingabe möglich ist."_cp);
  Box(29, 7, tui::MenuList, kDropDownFrame, "");
  // The two leading blanks are needed: HolidayDecorator writes its mark over the first one. They
  // are also why the letter position is 3.
  AddMenuEntry("  Normal", 1, 3, CmdHolidayNormal, "KURVAN erkennt automatisch alle SA,SO und Feiertage.");
  AddMenuEntry("  Feiertage aus", 2, 3, CmdHolidaysOff, "Es werden nur noch die Samst-,Sonntage erkannt.");
  AddMenuEntry("  SA/SO aus", 3, 3, CmdWeekendsOff, "Die Kurseingabe ist nun an allen Tagen möglich."_cp);
  EndMenuBox();
  EndMenuBox();

  AddMenuEntry("Hilfe", 29, 1, CmdHelp, "Auswahl aller zur Verfügung stehenden Hilfetexte."_cp);
  AddMenuEntry("Quit", 38, 1, 0, "Verlassen von Kurvan (Ja, Nein oder Shell).");
  Box(37, 3, tui::MenuList, kDoubleFrame, "Quit");
  AddMenuEntry("Nein", 1, 1, CmdQuitNo, "Nicht verlassen.");
  AddMenuEntry("Shell", 2, 1, CmdShell, "Vorübergehendes Verlassen von KURVAN (zurück mit EXIT)."_cp);
  AddMenuEntry("Ja", 3, 1, CmdQuitYes, "Verlassen von Kurvan.");
  EndMenuBox();
  EndMenuBox();
  tui::FinishMenuTree(tree);
  // MenuError is looked at once, after all entries, instead of after each call; the main loop ends
  // the program when it gets null.
  return tui::MenuError ? nullptr : tree;
}

// Decides per code whether an exchange is required and what happens to the menu afterwards. Codes
// without a case of their own, such as CmdSortNo, end in the default branch.
MenuAfter DispatchCommand(int code, tui::MenuKey key) {
  switch (code) {
    case CmdLoad:
    case CmdCreate:
      // These two run without a loaded exchange, as they are the way to get one.
      Run(code);
      return MenuAfter::Unchanged;
    case CmdAddStocks:
    case CmdUpdateOne:
    case CmdUpdateAll:
    case CmdAnalysisOne:
    case CmdAnalysisAll:
    case CmdListOne:
    case CmdListAll:
      // The result is ignored on purpose of the menu state: it collapses even when message 3 was
      // shown instead of the operation.
      RunWithExchange(code);
      return MenuAfter::Collapsed;
    case CmdDeleteStocks:
    case CmdNewYear:
    case CmdMerge:
    case CmdRename:
      // A refused command leaves the menu open, so another entry can be chosen at once.
      return RunWithExchange(code) ? MenuAfter::Collapsed : MenuAfter::Unchanged;
    case CmdSortYes:
    case CmdDeleteYes:
      return RunWithExchange(code) ? MenuAfter::Reset : MenuAfter::Unchanged;
    case CmdWeek:
    case CmdMonth:
    case CmdYear:
      // Checked here because RunChartCommand does not check it. This path must collapse the menu
      // itself, while RunChartCommand closes it on the other.
      if (!store::Exchange.loaded) {
        ShowMessage(3);
        return MenuAfter::Collapsed;
      }
      // Gives kind 1 for CmdWeek up to 3 for CmdYear, so the three codes must stay consecutive and
      // in this order.
      RunChartCommand(code - CmdWeek + 1);
      return MenuAfter::Unchanged;
    case CmdQuitYes:
      QuitProgram();
      return MenuAfter::Quit;
    case CmdShell:
      RunShellCommand();
      return MenuAfter::Unchanged;  // the shell command collapses the menu itself
    case CmdHelp:
      // Other keys that leave the menu with this code, Esc for instance, must not open the help
      // index.
      if (key == tui::MenuKeyReturn) RunHelpCommand();
      return MenuAfter::Unchanged;
    case CmdHolidayNormal:
    case CmdHolidaysOff:
    case CmdWeekendsOff:
      // Stores 0 for CmdHolidayNormal and the distance from it for the other two, the same
      // numbering HolidayDecorator compares with.
      calendar::HolidayMode = static_cast<std::uint8_t>(code - CmdHolidayNormal);
      return MenuAfter::Collapsed;
    default:
      // "Nein" items and Esc on the bar: nothing to do; after Esc the menu stays as it is.
      return key == tui::MenuKeyEsc ? MenuAfter::Unchanged : MenuAfter::Collapsed;
  }
}

}  // namespace kurvan::app
