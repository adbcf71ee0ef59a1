// Text windows: rectangles that open over the screen (frame, centred title, shadow,
// zoom animation) and give back what they covered when they close. Shown windows form
// a stack; the newest is the active one.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tui/screen.h"
#include "tui/strings.h"

namespace kurvan::tui {

// One window (created on the heap by NewTextWindow). Coordinates are absolute screen
// columns and rows counted from 1. Callers read it (e.g. the inner rectangle); only this
// module writes it.
struct TextWindow {
  // The text area: outer shrunk by one cell on every side when framed, else the outer
  // rectangle; the TextWindowRect while the window is active.
  std::uint8_t innerLeft = 0, innerTop = 0, innerRight = 0, innerBottom = 0;
  // The rectangle passed to NewTextWindow, frame included.
  std::uint8_t outerLeft = 0, outerTop = 0, outerRight = 0, outerBottom = 0;
  std::uint8_t frameAttr = 0;  // MapAttr of the frame attribute; the text attribute when unframed
  std::uint8_t textAttr = 0;   // MapAttr of the text attribute; CurrentAttr while shown
  std::uint8_t titleAttr = 0;  // MapAttr of the title attribute
  bool framed = false;
  bool clearOnShow = false;
  bool keepContents = false;
  bool shown = false;        // on the window stack
  bool shownBefore = false;  // set by the first ShowWindow
  CellBuffer underBuffer = nullptr;     // the cells of the outer rectangle the window covers
  CellBuffer contentsBuffer = nullptr;  // the window's own cells (keep contents only)
  std::uint16_t bufferSize = 0;         // bytes of each: 2 x outer width x outer height
  HeapStringPtr title = nullptr;        // heap copy of the title, or none
  // Activation state: what ShowWindow sets besides the inner rectangle.
  std::uint8_t activeCursorFirst = 0, activeCursorLast = 0;
  std::uint8_t activeCursorColumn = 0, activeCursorRow = 0;  // absolute, 1-based
  std::array<std::uint8_t, 6> frameChars{};  // BorderChars order; six blanks when unframed
  // Saved screen state: taken by ShowWindow, put back by HideWindow.
  WindowRect savedRect{};
  std::uint8_t savedCursorFirst = 0, savedCursorLast = 0;
  std::uint8_t savedCursorColumn = 0, savedCursorRow = 0;  // absolute, 1-based
  std::uint8_t savedAttr = 0;
  std::array<std::uint8_t, 6> savedBorderChars{};
  bool zoom = false;
  std::uint16_t zoomDelay = 0;  // milliseconds between animation steps
  CellBuffer shadowBuffer = nullptr;  // the cells under the shadow
  bool shadow = false;
  std::uint8_t shadowAttr = 0;         // MapAttr of the shadow attribute
  std::uint16_t shadowBufferSize = 0;  // bytes: 2 x (outer width + 2 x outer height)
};

struct WindowDefaultsData {
  bool shadow = false;
  std::uint8_t shadowAttr = 7;
  bool zoom = false;
  std::uint16_t zoomDelay = 15;
  bool zoomSound = true;
};
extern WindowDefaultsData WindowDefaults;

void InitWindows();

// Also false for a rectangle that is empty or leaves the screen. Heap shortage: false, with
// nothing left allocated (never a run-time error).
bool NewTextWindow(TextWindow*& window, int left, int top, int right, int bottom, bool framed,
                   bool clearOnShow, bool keepContents, std::uint8_t textAttr,
                   std::uint8_t frameAttr, std::uint8_t titleAttr, std::string_view title);
bool ShowWindow(TextWindow* window);
TextWindow* HideWindow();
// Sets the reference to none. (A window still shown is hidden first when it is the active
// one, else taken off the stack without drawing: a caller error, tolerated.)
void FreeWindow(TextWindow*& window);
// The active window, or nullptr.
TextWindow* ActiveWindow();

// A window of one dialog or command: made at once (as NewTextWindow), shown when asked,
// and at the end of the scope hidden if it is still shown and freed. Without heap for it
// (made() false) Show does nothing and answers false.
class ScopedWindow {
 public:
  ScopedWindow(int left, int top, int right, int bottom, bool framed, bool clearOnShow, bool keepContents,
               std::uint8_t textAttr, std::uint8_t frameAttr, std::uint8_t titleAttr, std::string_view title);
  ~ScopedWindow();
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;

  bool made() const { return window_ != nullptr; }
  bool shown() const { return window_ != nullptr && window_->shown; }
  TextWindow* get() const { return window_; }
  // Shows the window unless it is shown already: true when it is shown.
  bool Show();
  // Hides the window when it is shown; it may be shown again.
  void Hide();

 private:
  TextWindow* window_ = nullptr;
};

// The zoom animation's steps, observable for tests: for the outer rectangle of a window,
// the loop values i and the rectangles (absolute, 1-based) in the order the opening and
// the closing animation draw them. The tone of a step is 1320 - 35 * i Hz.
struct ZoomRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ZoomRect&) const = default;
};
struct ZoomStep {
  int i = 0;
  ZoomRect rect;
};
struct ZoomPlan {
  int steps = 0;          // round(larger of dx, dy)
  double dx = 0, dy = 0;  // per-step shrink of each side, after scaling
};
ZoomPlan PlanZoom(int left, int top, int right, int bottom);
std::vector<ZoomStep> ZoomOpeningSteps(int left, int top, int right, int bottom);
std::vector<ZoomStep> ZoomClosingSteps(int left, int top, int right, int bottom);

}  // namespace kurvan::tui
