// The graphics kernel: the operations the charts, the graphics text engine and the
// help display call. Coordinates are pixels, origin top left, y downwards. After
// initgraph and setgraphmode the defaults hold: black background, lines and fills in
// the highest colour of the mode, solid fill, solid normal-width lines, the whole
// screen as drawing area, text justified left/top.
#pragma once
#include <cstdint>
#include <string>

namespace kurvan::charts {

// Driver numbers of detectgraph/initgraph.
enum GraphDriver : int {
  Detect = 0,
  CGA = 1,
  EGA = 3,
  VGA = 9,
  HercMono = 7,
  ATT400 = 8,
  PC3270 = 10,
};

// Modes: the one graphics mode each driver offers here.
inline constexpr int VGAHI = 2;
inline constexpr int EGAHI = 1;
inline constexpr int HERCMONOHI = 0;

// graphresult codes.
enum GraphResult : int {
  grOk = 0,
  grNoInitGraph = -1,
  grNotDetected = -2,
  grFileNotFound = -3,
  grInvalidDriver = -4,
  grNoLoadMem = -5,
  grInvalidMode = -10,
  grError = -11,
};

// Line styles of setlinestyle.
enum LineStyle : int { SolidLn = 0, DottedLn = 1, CenterLn = 2, DashedLn = 3, UserBitLn = 4 };
inline constexpr int NormWidth = 1;
inline constexpr int ThickWidth = 3;

struct PointType {
  int x, y;
};

// Makes a driver held in the program known to the kernel (driver images in the
// program's order: CGA, EGA/VGA, Hercules, AT&T, PC 3270). Returns the driver number
// or a negative graphresult code.
int registerbgidriver(int driver);
void initgraph(int& driver, int& mode, const std::string& path);
int graphresult();
void closegraph();
void detectgraph(int& driver, int& mode);
int getmaxx();
int getmaxy();
void restorecrtmode();
void setgraphmode(int mode);
int getgraphmode();
void setactivepage(int page);
void setvisualpage(int page);
void cleardevice();
void line(int x1, int y1, int x2, int y2);
void drawpoly(int numPoints, const PointType* points);
void fillpoly(int numPoints, const PointType* points);
void setlinestyle(int style, std::uint16_t pattern, int thickness);
void settextstyle(int font, int direction, int size);
int textwidth(const std::string& text);
int textheight(const std::string& text);
void outtextxy(int x, int y, const std::string& text);
void moveto(int x, int y);
int getx();
int gety();
void lineto(int x, int y);
// The colour number of a pixel of the page being drawn; 0 outside the screen.
unsigned getpixel(int x, int y);

// 1 while a chart holds the screen in graphics mode; the help display reads it to
// switch to text mode and back.
inline std::uint8_t GraphicsActive = 0;

}  // namespace kurvan::charts
