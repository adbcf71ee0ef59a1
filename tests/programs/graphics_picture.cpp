// Shows the sample chart on the real terminal, for the end-to-end checks of the graphics
// presentation: a text screen first ("TEXTSEITE" on row 1), any key enters graphics and
// draws the chart, "q" leaves graphics and repaints the text screen, "x" ends. A resize
// redraws whatever is shown. With the argument --show the chart comes at once. Exit code
// 2 when graphics cannot start.
#include <cstring>

#include "charts/graph.h"
#include "platform/console.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "programs/sample_chart.h"

using namespace kurvan;

namespace {
platform::KeyCode WaitKey(platform::TerminalConsole& console) {
  platform::KeyCode key = 0;
  for (;;) {
    platform::FlushScreen();
    if (console.ReadKey(key, 100)) return key;
  }
}
}  // namespace

int main(int argc, char** argv) {
  platform::TerminalConsole console;
  console.Start();
  platform::SetConsole(&console);
  platform::InitVideo();
  const char* text[] = {"TEXTSEITE", "Zeile zwei des Textschirms", "q verlaesst die Graphik, x beendet"};
  for (int r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < std::strlen(text[r]); ++c)
      platform::Video().cells[(r * 80 + c) * 2] = static_cast<std::uint8_t>(text[r][c]);
  const auto saved = platform::Video().cells;
  int status = 0;
  const bool showAtOnce = argc > 1 && std::strcmp(argv[1], "--show") == 0;
  for (platform::KeyCode key = showAtOnce ? 'g' : WaitKey(console); (key & 0xFF) != 'x'; key = WaitKey(console)) {
    if ((key & 0xFF) == 'q') {
      charts::closegraph();
      platform::Video().cells = saved;
      continue;
    }
    if (!platform::IsTextMode(platform::Video().mode)) continue;
    int driver = charts::Detect, mode = 0;
    charts::initgraph(driver, mode, "/");
    if (charts::graphresult() != charts::grOk) {
      status = 2;
      break;
    }
    testing::DrawSampleChart();
  }
  charts::closegraph();
  platform::SetConsole(nullptr);
  console.Shutdown();
  return status;
}
