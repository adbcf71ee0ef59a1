// The main menu: the tree of bar, drop-downs and items with their hints and command
// codes, the decorator that marks the active holiday mode, and the dispatch of every
// command code with its precondition and what happens to the menu afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tui/menus.h"

namespace kurvan::app {

inline constexpr int kHintRow = 23;

// Command codes of the main menu.
enum CommandCode : int {
  CmdLoad = 1, CmdCreate = 2, CmdAddStocks = 3, CmdDeleteStocks = 4, CmdSortNo = 5, CmdSortYes = 6,
  CmdNewYear = 7, CmdDeleteNo = 8, CmdDeleteYes = 9, CmdUpdateOne = 10, CmdUpdateAll = 11,
  CmdWeek = 12, CmdMonth = 13, CmdYear = 14, CmdAnalysisOne = 23, CmdAnalysisAll = 24,
  CmdQuitYes = 31, CmdQuitNo = 32, CmdShell = 33, CmdHelp = 34, CmdListOne = 50, CmdListAll = 51,
  CmdHolidayNormal = 60, CmdHolidaysOff = 61, CmdWeekendsOff = 62, CmdMerge = 100, CmdRename = 200,
};

// What the loop does with the menu after a command.
enum class MenuAfter { Unchanged, Collapsed, Reset, Quit };

// The main menu tree (built once when the main loop starts).
extern tui::MenuTree* MainMenu;
tui::MenuTree* BuildMainMenu();

// Puts the check mark 0xFB or a blank in the first character of the three holiday items.
void HolidayDecorator(std::string& result, std::string_view text, std::int32_t code);

// The operation behind a command code, for the commands that other subsystems carry out
// (exchanges, prices, analysis, listings, maintenance). The exchange commands are built
// in; SetCommandAction puts another operation in place (nullptr: the built-in one again).
// A code without an operation does nothing beyond its precondition check.
using CommandAction = std::function<void()>;
void SetCommandAction(int code, CommandAction action);
// The chart of kind 1 week, 2 month, 3 year, drawn while graphics mode is on.
using ChartAction = std::function<void(int kind)>;
void SetChartAction(ChartAction action);
const ChartAction& GetChartAction();

// Carries out a command code; key is the MenuKey that ended the menu run.
MenuAfter DispatchCommand(int code, tui::MenuKey key);

}  // namespace kurvan::app
