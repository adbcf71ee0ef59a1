// Until the drawing kernel exists, graphics cannot start: initgraph reports that no
// adapter was found, so every chart command answers with its "no graphics" message.
#include "charts/graph.h"

namespace kurvan::charts {

namespace {
int g_result = grOk;
int g_x = 0, g_y = 0;
}  // namespace

int registerbgidriver(int driver) { return driver; }
void initgraph(int& driver, int& mode, const std::string&) {
  driver = grNotDetected;
  mode = 0;
  g_result = grNotDetected;
}
int graphresult() {
  int r = g_result;
  g_result = grOk;
  return r;
}
void closegraph() {}
void detectgraph(int& driver, int& mode) {
  driver = grNotDetected;
  mode = 0;
}
int getmaxx() { return 639; }
int getmaxy() { return 479; }
void restorecrtmode() {}
void setgraphmode(int) {}
int getgraphmode() { return 0; }
void setactivepage(int) {}
void setvisualpage(int) {}
void cleardevice() {}
void line(int, int, int, int) {}
void drawpoly(int, const PointType*) {}
void fillpoly(int, const PointType*) {}
void setlinestyle(int, std::uint16_t, int) {}
void settextstyle(int, int, int) {}
int textwidth(const std::string& text) { return static_cast<int>(text.size()) * 8; }
int textheight(const std::string&) { return 8; }
void outtextxy(int, int, const std::string&) {}
void moveto(int x, int y) {
  g_x = x;
  g_y = y;
}
int getx() { return g_x; }
int gety() { return g_y; }
void lineto(int x, int y) { moveto(x, y); }

}  // namespace kurvan::charts
