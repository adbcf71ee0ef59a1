// Start-up: the modules' initialisation in their fixed order, the start-up screen
// and the title screen.
#pragma once
#include <array>
#include <cstdint>

#include "platform/video.h"
#include "tui/windows.h"

namespace kurvan::app {

// Runs every module's initialisation routine once, in the program's start-up order.
void InitModules();

// The id under which the program registers as running.
inline constexpr const char* kInstanceId = "KURVAN";

// The program body between module start-up and the end routines; returns the exit code.
int ProgramBody();

// The start-up screen: 80 x 25 cells (character, attribute), row-major.
const std::array<std::uint8_t, platform::kScreenCells * 2>& StartupScreenImage();

// The eight 55-character lines of the title logo (code page 437).
const std::array<std::string, 8>& TitleLogo();

struct TitleColours {
  std::uint8_t bar;       // menu bar row and version text
  std::uint8_t title;     // logo and subtitle
  std::uint8_t hint;      // "Hilfe mit <Alt H>"
  std::uint8_t windowText, windowFrame, windowTitle;
};

// Makes and shows the main window (columns 1-80, rows 1-24) and draws the bar row,
// the version text, the logo, the subtitle and the help hint. Returns the main window
// (nullptr when it could not be made).
tui::TextWindow* DrawTitleScreen(const TitleColours& colours);

}  // namespace kurvan::app
