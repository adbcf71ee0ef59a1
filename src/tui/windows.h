// Text windows: rectangles that open over the screen (frame, centred title, shadow,
// zoom animation) and give back what they covered when they close. Shown windows form
// a stack; the newest is the active one.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "tui/screen.h"
#include "tui/strings.h"

namespace kurvan::tui {

struct TextWindow;  // defined in windows.cpp's header section below

struct WindowDefaultsData {
  bool shadow = false;
  std::uint8_t shadowAttr = 7;
  bool zoom = false;
  std::uint16_t zoomDelay = 15;
  bool zoomSound = true;
};
extern WindowDefaultsData WindowDefaults;

void InitWindows();

bool NewTextWindow(TextWindow*& window, int left, int top, int right, int bottom, bool framed,
                   bool clearOnShow, bool keepContents, std::uint8_t textAttr,
                   std::uint8_t frameAttr, std::uint8_t titleAttr, std::string_view title);
bool ShowWindow(TextWindow* window);
TextWindow* HideWindow();
void FreeWindow(TextWindow*& window);
// The active window, or nullptr.
TextWindow* ActiveWindow();

}  // namespace kurvan::tui
