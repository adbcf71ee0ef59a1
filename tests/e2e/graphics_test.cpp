// Graphics on real terminals: the sample chart as sixel pixels in xterm set up as a VT340
// under a virtual X server, found again in a screenshot; and as Unicode symbols in tmux,
// with the text screen back exactly after leaving graphics. Skipped when xterm, Xvfb,
// xwd, ImageMagick or tmux is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell_command.h"

namespace kurvan::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Have(const std::string& tool) {
  int status = 0;
  Shell("command -v " + tool + " >/dev/null", &status);
  return status == 0;
}

bool Poll(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(15)) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return condition();
}

// The program that shows the sample chart (built beside the tests).
const char* PictureProgram() {
  const char* p = KURVAN_GRAPHICS_PICTURE;
  return access(p, X_OK) == 0 ? p : nullptr;
}

// A process started in the background by the shell, ended (by its pid) at the end.
class Background {
 public:
  explicit Background(const std::string& command) {
    const std::string out = Shell(command + " >/dev/null 2>&1 & echo $!");
    pid_ = atoi(out.c_str());
  }
  ~Background() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  int pid() const { return pid_; }

 private:
  int pid_ = 0;
};

// An RGB picture read from a screenshot (binary PPM from ImageMagick).
struct Shot {
  int width = 0, height = 0;
  std::string rgb;
  bool Bright(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return static_cast<unsigned char>(rgb[i]) > 160 && static_cast<unsigned char>(rgb[i + 1]) > 160 &&
           static_cast<unsigned char>(rgb[i + 2]) > 160;
  }
};

Shot TakeScreenshot(int display) {
  Shot s;
  const std::string ppm =
      Shell("xwd -root -silent -display :" + std::to_string(display) + " 2>/dev/null | convert xwd:- -depth 8 ppm:- 2>/dev/null");
  std::istringstream in(ppm);
  // Header fields, with comment lines ("# ...") between them.
  auto field = [&] {
    std::string token;
    while (in >> token && token[0] == '#') in.ignore(1 << 20, '\n');
    return token;
  };
  const std::string magic = field();
  s.width = atoi(field().c_str());
  s.height = atoi(field().c_str());
  const int maxValue = atoi(field().c_str());
  in.get();
  if (magic != "P6" || maxValue != 255) return Shot{};
  s.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
  in.read(s.rgb.data(), static_cast<std::streamsize>(s.rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(s.rgb.size())) return Shot{};
  return s;
}

// The chart's axes: the longest bright horizontal and vertical runs, which must be long
// and meet at the chart's origin (the y axis stands on the left end of the x axis).
struct Axes {
  int xAxisRow = -1, xAxisLeft = 0, xAxisLength = 0;
  int yAxisColumn = -1, yAxisBottom = 0, yAxisLength = 0;
};

Axes FindAxes(const Shot& s) {
  Axes a;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0, run = 0; x <= s.width; ++x) {
      if (x < s.width && s.Bright(x, y)) {
        ++run;
        continue;
      }
      if (run > a.xAxisLength) a.xAxisLength = run, a.xAxisRow = y, a.xAxisLeft = x - run;
      run = 0;
    }
  }
  for (int x = 0; x < s.width; ++x) {
    for (int y = 0, run = 0; y <= s.height; ++y) {
      if (y < s.height && s.Bright(x, y)) {
        ++run;
        continue;
      }
      if (run > a.yAxisLength) a.yAxisLength = run, a.yAxisColumn = x, a.yAxisBottom = y - 1;
      run = 0;
    }
  }
  return a;
}

TEST(GraphicsOnXterm, TheChartAppearsAsSixelPixels) {
  if (!PictureProgram()) GTEST_SKIP() << "the picture program is not built";
  for (const char* tool : {"Xvfb", "xterm", "xwd", "convert"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";
  const fs::path dir = fs::temp_directory_path() / ("kurvan-xterm-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path displayFile = dir / "display";
  // Xvfb picks a free display and writes its number to descriptor 3.
  Background server("Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>" + Quote(displayFile.string()));
  int display = -1;
  ASSERT_TRUE(Poll([&] {
    std::ifstream in(displayFile);
    return static_cast<bool>(in >> display);
  })) << "Xvfb did not start";
  Background terminal("env -u COLORTERM -u KURVAN_GRAPHICS DISPLAY=:" + std::to_string(display) +
                      " xterm -ti vt340 -bg black -fg grey -geometry 80x25+0+0 -e " + Quote(PictureProgram()) +
                      " --show");
  Axes axes;
  const bool found = Poll([&] {
    axes = FindAxes(TakeScreenshot(display));
    return axes.xAxisLength >= 250 && axes.yAxisLength >= 150;
  });
  EXPECT_TRUE(found) << "longest runs: across " << axes.xAxisLength << ", down " << axes.yAxisLength;
  // The y axis (with its arrow and the first tick) stands at the left end of the x axis
  // (which starts with the first level's tick), 5 chart pixels apart either way.
  EXPECT_NEAR(axes.yAxisColumn, axes.xAxisLeft, 6);
  EXPECT_NEAR(axes.yAxisBottom, axes.xAxisRow, 6);
  // Shown in 4:3: the y axis covers 425 of 480 chart rows, the x axis 550 of 640 columns.
  EXPECT_NEAR(static_cast<double>(axes.yAxisLength) / axes.xAxisLength, (425.0 / 480) / (550.0 / 640) * 0.75, 0.04);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// tmux on a private socket with one 80x25 session.
class Tmux {
 public:
  Tmux() : socket_("kurvan-gfx-" + std::to_string(getpid())) {}
  ~Tmux() { Run("kill-server"); }
  std::string Run(const std::string& args) const {
    return Shell("TERM=${TERM:-xterm} tmux -u -L " + socket_ + " -f /dev/null " + args + " </dev/null");
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    std::stringstream ss(Run("capture-pane -p -t k"));
    for (std::string line; std::getline(ss, line);) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  // Cells showing block or box-drawing symbols (U+2500..U+259F: three UTF-8 bytes E2 94..96).
  int SymbolCells() const {
    int n = 0;
    for (const std::string& row : Rows())
      for (std::size_t i = 0; i + 2 < row.size(); ++i)
        n += static_cast<unsigned char>(row[i]) == 0xE2 && static_cast<unsigned char>(row[i + 1]) >= 0x94 &&
             static_cast<unsigned char>(row[i + 1]) <= 0x96;
    return n;
  }

 private:
  std::string socket_;
};

TEST(GraphicsOnTmux, SymbolsAppearAndTheTextScreenComesBack) {
  if (!PictureProgram()) GTEST_SKIP() << "the picture program is not built";
  if (!Have("tmux")) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux;
  tmux.Run("new-session -d -x 80 -y 25 -s k " +
           Quote("env -u COLORTERM -u KURVAN_GRAPHICS " + Quote(PictureProgram()) + "; echo ENDE=$?; sleep 60"));
  ASSERT_TRUE(Poll([&] { return tmux.Rows()[0].rfind("TEXTSEITE", 0) == 0; }));
  const std::vector<std::string> textScreen = tmux.Rows();
  tmux.Run("send-keys -t k g");
  ASSERT_TRUE(Poll([&] { return tmux.SymbolCells() > 100; })) << "symbols: " << tmux.SymbolCells();
  EXPECT_EQ(tmux.Rows()[0].find("TEXTSEITE"), std::string::npos);
  tmux.Run("send-keys -t k q");
  ASSERT_TRUE(Poll([&] { return tmux.Rows() == textScreen; }));
  EXPECT_EQ(tmux.SymbolCells(), 0);
  tmux.Run("send-keys -t k x");
  EXPECT_TRUE(Poll([&] {
    for (const std::string& row : tmux.Rows())
      if (row.find("ENDE=0") != std::string::npos) return true;
    return false;
  }));
}

}  // namespace
}  // namespace kurvan::testing
