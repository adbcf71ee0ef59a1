/*
 * Checks the stored start-up image cell by cell, then draws the title screen and reads it back
 * from the screen. Image cells are byte pairs, character first and attribute second, with 80 cells
 * to a row. Rows and columns count from 1, but positions within a row string count from 0.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "support/harness.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::app {
namespace {

using namespace platform::literals;
using testing::ScreenAttr;
using testing::ScreenText;

std::string ImageRow(int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s.push_back(static_cast<char>(StartupScreenImage()[((row - 1) * 80 + c) * 2]));
  return s;
}
// Row 19, column 26 is cell 18 * 80 + 25 = 1465, so its attribute is byte 2931.
std::uint8_t ImageAttr(int row, int col) { return StartupScreenImage()[((row - 1) * 80 + col - 1) * 2 + 1]; }

TEST(StartupScreen, LayoutOfTheImage) {
  const std::string prompt = "!!! Bitte eine Taste drücken !!!"_cp;
  // Index 25 of the string is column 26, where the attribute check on the next line starts.
  EXPECT_EQ(ImageRow(19).substr(25, prompt.size()), prompt);
  for (std::size_t i = 0; i < prompt.size(); ++i) EXPECT_EQ(ImageAttr(19, 26 + static_cast<int>(i)), 0x8F);
  EXPECT_NE(ImageRow(22).find("!!!  WICHTIG, WICHTIG: BITTE DIESES PROGRAMM JEDEM KOPIEREN, DEN SIE KENNEN. !!!"),
            std::string::npos);
  for (int row = 21; row <= 23; ++row)
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(ImageAttr(row, col), 0x20) << row << "," << col;
  EXPECT_EQ(ImageRow(1), std::string(80, ' '));
  EXPECT_EQ(ImageAttr(1, 1), 0x0F);
  EXPECT_EQ(ImageAttr(2, 40), 0x70);                         // the frame
  // The cast keeps 0xC9 from comparing as a negative number where char is signed.
  EXPECT_EQ(static_cast<std::uint8_t>(ImageRow(2)[3]), 0xC9);  // ╔
  EXPECT_EQ(ImageAttr(25, 40), 0x0D);
}

TEST(TitleScreen, DrawsBarVersionLogoAndHint) {
  testing::Harness h;
  tui::InitScreen();
  tui::InitWindows();
  tui::TextWindow* main = DrawTitleScreen({0x1B, 0x07, 0x04, 0x0E, 0x0E, 0x0E});
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(ScreenText(1).substr(63, 17), "KURVAN Ver 1.1 dt");
  EXPECT_EQ(ScreenAttr(1, 1), 0x1B);
  const std::string subtitle = "            Ein Aktienanalyseprogramm, für den deutschen Aktienmarkt."_cp;
  EXPECT_EQ(ScreenText(18).substr(0, subtitle.size()), subtitle);
  // "Hilfe mit <Alt H>" centred in 79 columns: (79 - 17) div 2 = 31 blanks before it.
  EXPECT_EQ(ScreenText(20).substr(31, 17), "Hilfe mit <Alt H>");
  // The hint takes the third colour passed in, as the bar above takes the first.
  EXPECT_EQ(ScreenAttr(20, 32), 0x04);
  for (int i = 0; i < 8; ++i) {
    const std::string& line = TitleLogo()[static_cast<std::size_t>(i)];
    EXPECT_EQ(line.size(), 55u);
    EXPECT_EQ(line.find_first_not_of("\xB2\xB0 "), std::string::npos);  // only ▓, ░ and blanks
    EXPECT_EQ(ScreenText(9 + i).substr(12, 55), line);
  }
  EXPECT_EQ(ScreenAttr(24, 1), 0x0E);  // inside the main window
  tui::HideWindow();
  tui::FreeWindow(main);
}

}  // namespace
}  // namespace kurvan::app
