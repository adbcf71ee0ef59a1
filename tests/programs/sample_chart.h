// A year chart as the chart screen draws it, made with the kernel alone: axes with closed
// arrows, month ticks, eight value levels with labels in the 8x8 font, dotted grid lines
// and a thick curve through `prices` points (a seeded random walk). For the graphics
// end-to-end checks and the graphics benchmark.
#pragma once
#include <cstdio>
#include <string>

#include "charts/graph.h"

namespace kurvan::testing {

inline void DrawSampleChart(int prices = 250) {
  using namespace charts;
  const int maxX = getmaxx(), maxY = getmaxy();
  const int yStep = (maxY - 65) / 7, xStep = (maxX - 100) / (prices - 1);
  cleardevice();
  outtextxy(maxX / 2 - 60, 0, "Aktie ST: Muster");
  line(maxX - 20, maxY - 35, 80, maxY - 35);
  line(80, maxY - 35, 80, 30);
  const PointType xArrow[] = {{maxX - 20, maxY - 32}, {maxX - 20, maxY - 38}, {maxX - 15, maxY - 35}, {maxX - 20, maxY - 32}};
  const PointType yArrow[] = {{75, 30}, {80, 25}, {85, 30}, {75, 30}};
  drawpoly(4, xArrow);
  drawpoly(4, yArrow);
  fillpoly(4, xArrow);
  fillpoly(4, yArrow);
  for (int i = 0; i < prices; i += 21) {
    const int x = i * xStep + 80;
    line(x, maxY - 35, x, maxY - 30);
    setlinestyle(UserBitLn, 0x8888, NormWidth);
    if (i > 0) line(x, maxY - 35, x, 30);
    setlinestyle(SolidLn, 0, NormWidth);
  }
  for (int j = 0; j < 8; ++j) {
    const int y = maxY - 35 - j * yStep;
    line(75, y, 80, y);
    char label[16];
    std::snprintf(label, sizeof label, "%d,00", 100 + j * 10);
    outtextxy(70 - textwidth(label), y - 4, label);
  }
  unsigned seed = 12345;
  double price = 140;
  int lastX = 80, lastY = maxY - 35 - static_cast<int>((price - 100) * yStep / 10);
  setlinestyle(SolidLn, 0, ThickWidth);
  for (int i = 1; i < prices; ++i) {
    seed = seed * 1103515245u + 12345u;
    price += static_cast<int>((seed >> 16) % 7) - 3;
    if (price < 105 || price > 165) price = 135;
    const int x = i * xStep + 80, y = maxY - 35 - static_cast<int>((price - 100) * yStep / 10);
    line(lastX, lastY, x, y);
    lastX = x, lastY = y;
  }
  setlinestyle(SolidLn, 0, NormWidth);
}

}  // namespace kurvan::testing
