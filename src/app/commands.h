// The commands that take over the whole screen or end the program: leaving, the DOS
// shell, the charts in graphics mode and the help index.
#pragma once

namespace kurvan::app {

// "Quit" / "Ja": ends the loop; the name index is saved if it changed, the exchange closed.
void QuitProgram();
// "Quit" / "Shell": the screen saved, an interactive shell, the screen back; the menu
// collapses afterwards.
void RunShellCommand();
// "Hilfe": the index of the first 12 topics, then the chosen topic (message 12 without
// a help file).
void RunHelpCommand();
// "Woche" / "Monat" / "Jahr" (kind 1, 2, 3) with an exchange loaded.
void RunChartCommand(int kind);

// The quit flag of the main loop.
bool QuitRequested();

}  // namespace kurvan::app
