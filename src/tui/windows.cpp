// Text windows (frame, title, shadow, zoom animation) and the window stack.
//
// Every heap request of the windows fails softly (platform::SoftFailScope): the record, its
// buffers, the title copy and the stack nodes all come from platform::GetMem and a
// shortage is answered with false / none, never with a run-time error.
// The animation is shown in the terminal: DelayMs flushes the screen between the steps
// (tests switch the waits off).
#include "tui/windows.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "platform/memory.h"

namespace kurvan::tui {

static_assert(std::is_trivially_destructible_v<TextWindow>);

WindowDefaultsData WindowDefaults;

namespace {

// The WindowStack: a singly linked list of heap nodes, newest first.
struct StackNode {
  TextWindow* window;
  StackNode* next;
};
StackNode* g_stack = nullptr;

std::size_t Bytes(std::uint16_t n) { return n; }

template <typename T>
T* Allocate(std::size_t bytes) {
  platform::SoftFailScope soft;
  return static_cast<T*>(platform::GetMem(bytes));
}

void ReleaseBuffer(CellBuffer& buffer, std::uint16_t size) {
  if (!buffer) return;
  platform::FreeMem(buffer, size);
  buffer = nullptr;
}

int OuterWidth(const TextWindow& w) { return w.outerRight - w.outerLeft + 1; }

// Puts back the part `part` (absolute, 1-based, clipped to the outer rectangle) of the
// outer rectangle from the under buffer.
void RestoreFromUnder(const TextWindow& w, ZoomRect part) {
  if (!w.underBuffer) return;
  part.left = std::max(part.left, static_cast<int>(w.outerLeft));
  part.top = std::max(part.top, static_cast<int>(w.outerTop));
  part.right = std::min(part.right, static_cast<int>(w.outerRight));
  part.bottom = std::min(part.bottom, static_cast<int>(w.outerBottom));
  if (part.left > part.right || part.top > part.bottom) return;
  const int width = OuterWidth(w);
  for (int row = part.top; row <= part.bottom; ++row) {
    const std::uint8_t* src =
        w.underBuffer + (static_cast<std::size_t>(row - w.outerTop) * width + (part.left - w.outerLeft)) * 2;
    std::uint8_t* dst = ScreenCells() + (static_cast<std::size_t>(row - 1) * ScreenInfo.Columns + (part.left - 1)) * 2;
    MoveCells(src, dst, part.right - part.left + 1);
  }
}

// The shadow strips: the row below (outer width cells from outer left + 2), then the two
// columns right of the window from outer top to outer bottom.
void SaveShadow(TextWindow& w) {
  if (!w.shadowBuffer) return;
  const int width = OuterWidth(w);
  CellBuffer strip = w.shadowBuffer;
  SaveRect(w.outerLeft + 2, w.outerBottom + 1, w.outerRight + 2, w.outerBottom + 1, false, strip);
  CellBuffer columns = w.shadowBuffer + static_cast<std::size_t>(width) * 2;
  SaveRect(w.outerRight + 1, w.outerTop, w.outerRight + 2, w.outerBottom, false, columns);
}

void RestoreShadow(TextWindow& w) {
  if (!w.shadowBuffer) return;
  const int width = OuterWidth(w);
  CellBuffer strip = w.shadowBuffer;
  RestoreRect(w.outerLeft + 2, w.outerBottom + 1, w.outerRight + 2, w.outerBottom + 1, false, strip);
  CellBuffer columns = w.shadowBuffer + static_cast<std::size_t>(width) * 2;
  RestoreRect(w.outerRight + 1, w.outerTop, w.outerRight + 2, w.outerBottom, false, columns);
}

void PaintShadow(const TextWindow& w) {
  PaintCells(OuterWidth(w), w.outerBottom + 1, w.outerLeft + 2, w.shadowAttr);
  for (int row = w.outerTop + 1; row <= w.outerBottom; ++row) PaintCells(2, row, w.outerRight + 1, w.shadowAttr);
}

void Tone(int i) {
  if (!WindowDefaults.zoomSound) return;
  const int hz = 1320 - 35 * i;
  if (hz > 18) SoundOn(static_cast<unsigned>(hz));
}

void FillBlank(const ZoomRect& r, std::uint8_t attr) {
  const std::string blanks(static_cast<std::size_t>(r.right - r.left + 1), ' ');
  for (int row = r.top; row <= r.bottom; ++row) ScreenWrite(blanks, row, r.left, attr);
}

bool Valid(const ZoomRect& r) { return r.left <= r.right && r.top <= r.bottom; }

void ZoomOpen(const TextWindow& w) {
  const auto saved = BorderChars;
  BorderChars = w.frameChars;
  for (const ZoomStep& step : ZoomOpeningSteps(w.outerLeft, w.outerTop, w.outerRight, w.outerBottom)) {
    if (Valid(step.rect)) {
      FillBlank(step.rect, w.textAttr);
      if (w.framed)
        DrawFrame(step.rect.left, step.rect.top, step.rect.right, step.rect.bottom, w.frameAttr, w.titleAttr, {});
    }
    Tone(step.i);
    DelayMs(w.zoomDelay);
  }
  SoundOff();
  BorderChars = saved;
}

void ZoomClose(const TextWindow& w) {
  const auto saved = BorderChars;
  BorderChars = w.frameChars;
  ZoomRect prev{w.outerLeft, w.outerTop, w.outerRight, w.outerBottom};
  for (const ZoomStep& step : ZoomClosingSteps(w.outerLeft, w.outerTop, w.outerRight, w.outerBottom)) {
    const ZoomRect& r = step.rect;
    if (Valid(r)) {
      // The bands between the previous and the new rectangle come back from the under buffer.
      RestoreFromUnder(w, {prev.left, prev.top, prev.right, r.top});
      if (r.bottom > r.top) RestoreFromUnder(w, {prev.left, r.bottom, prev.right, prev.bottom});
      if (r.right > r.left) {
        RestoreFromUnder(w, {prev.left, r.top, r.left, r.bottom});
        RestoreFromUnder(w, {r.right, r.top, prev.right, r.bottom});
      }
      if (w.framed) DrawFrame(r.left, r.top, r.right, r.bottom, w.frameAttr, w.titleAttr, {});
      prev = r;
    }
    Tone(step.i);
    DelayMs(w.zoomDelay);
  }
  RestoreFromUnder(w, {w.outerLeft, w.outerTop, w.outerRight, w.outerBottom});
  SoundOff();
  BorderChars = saved;
}

ZoomRect RectAt(const ZoomPlan& plan, int left, int top, int right, int bottom, int i) {
  return ZoomRect{static_cast<int>(std::trunc(left + i * plan.dx)), static_cast<int>(std::trunc(top + i * plan.dy)),
                  static_cast<int>(std::lround(right - i * plan.dx)),
                  static_cast<int>(std::lround(bottom - i * plan.dy))};
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The animation's plan

ZoomPlan PlanZoom(int left, int top, int right, int bottom) {
  const double width = right - left + 1;
  const double height = bottom - top + 1;
  const double dx = width / 2 - 0.55;
  const double dy = height / 2 - 0.55;
  const bool xIsBig = dx >= dy;  // with equal values dy is the small one
  const double big = xIsBig ? dx : dy;
  double small = xIsBig ? dy : dx;
  ZoomPlan plan;
  if (big <= 0) return plan;  // a window of one cell: nothing to animate
  plan.steps = static_cast<int>(std::lround(big));
  if (small < 1) small = 1.0 / (plan.steps + 1);
  small /= big;
  plan.dx = xIsBig ? 1.0 : small;
  plan.dy = xIsBig ? small : 1.0;
  return plan;
}

std::vector<ZoomStep> ZoomOpeningSteps(int left, int top, int right, int bottom) {
  const ZoomPlan plan = PlanZoom(left, top, right, bottom);
  std::vector<ZoomStep> out;
  for (int i = plan.steps - 1; i >= 0;) {
    out.push_back({i, RectAt(plan, left, top, right, bottom, i)});
    i -= (plan.steps > 10 && i > 1) ? 2 : 1;
  }
  return out;
}

std::vector<ZoomStep> ZoomClosingSteps(int left, int top, int right, int bottom) {
  const ZoomPlan plan = PlanZoom(left, top, right, bottom);
  std::vector<ZoomStep> out;
  for (int i = 1; i < plan.steps;) {
    out.push_back({i, RectAt(plan, left, top, right, bottom, i)});
    i += (plan.steps > 10 && i < plan.steps - 2) ? 2 : 1;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Module initialisation

// The stack starts empty. Nodes of an earlier run are not freed: a test resets the heap
// (platform::InitHeap) before it initialises the modules again.
void InitWindows() {
  g_stack = nullptr;
  WindowDefaults = WindowDefaultsData{};
}

// ---------------------------------------------------------------------------------------
// Windows

void FreeWindow(TextWindow*& window) {
  if (!window) return;
  TextWindow* w = window;
  if (w->shown) {
    // A caller error (a window is hidden before it is freed): hide the active window properly,
    // take any other one off the stack without drawing, so no node points to freed memory.
    if (ActiveWindow() == w) {
      HideWindow();
    } else {
      for (StackNode** link = &g_stack; *link; link = &(*link)->next) {
        if ((*link)->window == w) {
          StackNode* node = *link;
          *link = node->next;
          platform::FreeMem(node, sizeof(StackNode));
          break;
        }
      }
      w->shown = false;
    }
  }
  DisposeHeapString(w->title);
  ReleaseBuffer(w->contentsBuffer, w->bufferSize);
  ReleaseBuffer(w->underBuffer, w->bufferSize);
  ReleaseBuffer(w->shadowBuffer, w->shadowBufferSize);
  platform::FreeMem(w, sizeof(TextWindow));
  window = nullptr;
}

bool NewTextWindow(TextWindow*& window, int left, int top, int right, int bottom, bool framed,
                   bool clearOnShow, bool keepContents, std::uint8_t textAttr, std::uint8_t frameAttr,
                   std::uint8_t titleAttr, std::string_view title) {
  window = nullptr;
  // Rectangles that are empty or leave the screen are refused (the callers never ask).
  if (left < 1 || top < 1 || left > right || top > bottom || right > ScreenInfo.Columns ||
      bottom > ScreenInfo.Rows)
    return false;

  void* record = Allocate<void>(sizeof(TextWindow));
  if (!record) return false;
  TextWindow* w = new (record) TextWindow{};
  window = w;
  auto fail = [&] {
    FreeWindow(window);
    return false;
  };

  w->outerLeft = static_cast<std::uint8_t>(left);
  w->outerTop = static_cast<std::uint8_t>(top);
  w->outerRight = static_cast<std::uint8_t>(right);
  w->outerBottom = static_cast<std::uint8_t>(bottom);
  const int width = right - left + 1;
  const int height = bottom - top + 1;

  // 1. Buffers and the title copy.
  w->bufferSize = static_cast<std::uint16_t>(2 * width * height);
  w->underBuffer = Allocate<std::uint8_t>(Bytes(w->bufferSize));
  if (!w->underBuffer) return fail();
  if (keepContents) {
    w->contentsBuffer = Allocate<std::uint8_t>(Bytes(w->bufferSize));
    if (!w->contentsBuffer) return fail();
  }
  if (!title.empty()) {
    w->title = NewHeapString(title);
    if (!w->title) return fail();
  }

  // 2. Shadow, when it fits on the screen.
  if (WindowDefaults.shadow && right + 2 <= ScreenInfo.Columns && bottom < ScreenInfo.Rows) {
    w->shadowBufferSize = static_cast<std::uint16_t>(2 * (width + 2 * height));
    w->shadowBuffer = Allocate<std::uint8_t>(Bytes(w->shadowBufferSize));
    if (!w->shadowBuffer) {
      w->shadowBufferSize = 0;
      return fail();
    }
    w->shadowAttr = MapAttr(WindowDefaults.shadowAttr);
    w->shadow = true;
  }

  // 3. Attributes.
  w->textAttr = MapAttr(textAttr);
  w->titleAttr = MapAttr(titleAttr);

  // 4. Frame: never for a rectangle of width or height 2 or less.
  if (framed && width > 2 && height > 2) {
    w->framed = true;
    w->innerLeft = static_cast<std::uint8_t>(left + 1);
    w->innerTop = static_cast<std::uint8_t>(top + 1);
    w->innerRight = static_cast<std::uint8_t>(right - 1);
    w->innerBottom = static_cast<std::uint8_t>(bottom - 1);
    w->frameChars = BorderChars;
    w->frameAttr = MapAttr(frameAttr);
  } else {
    w->framed = false;
    w->innerLeft = w->outerLeft;
    w->innerTop = w->outerTop;
    w->innerRight = w->outerRight;
    w->innerBottom = w->outerBottom;
    w->frameChars.fill(' ');
    w->frameAttr = w->textAttr;
  }

  // 5. An empty text area fails.
  if (w->innerLeft > w->innerRight || w->innerTop > w->innerBottom) return fail();

  // 6. Flags and the activation state.
  w->clearOnShow = clearOnShow;
  w->keepContents = keepContents;
  w->shown = false;
  w->shownBefore = false;
  w->activeCursorFirst = CursorFirstLine();
  w->activeCursorLast = CursorLastLine();
  w->activeCursorColumn = w->innerLeft;
  w->activeCursorRow = w->innerTop;

  // 7. Zoom (never for a window of at most 2 x 2 cells).
  w->zoom = WindowDefaults.zoom && !(right - left < 2 && bottom - top < 2);
  w->zoomDelay = WindowDefaults.zoomDelay;
  return true;
}

bool ShowWindow(TextWindow* window) {
  if (!window || window->shown) return false;
  TextWindow& w = *window;

  // 1. Push on the stack.
  auto* node = Allocate<StackNode>(sizeof(StackNode));
  if (!node) return false;
  node->window = window;
  node->next = g_stack;
  g_stack = node;

  // 2. The screen state to put back on hiding.
  w.savedRect = TextWindowRect;
  w.savedCursorFirst = CursorFirstLine();
  w.savedCursorLast = CursorLastLine();
  w.savedCursorColumn = static_cast<std::uint8_t>(CursorColAbs());
  w.savedCursorRow = static_cast<std::uint8_t>(CursorRowAbs());
  w.savedAttr = CurrentAttr;
  w.savedBorderChars = BorderChars;

  // 3. What the window and its shadow cover.
  SaveRect(w.outerLeft, w.outerTop, w.outerRight, w.outerBottom, false, w.underBuffer);
  if (w.shadow) SaveShadow(w);

  // 4. The window's output state.
  CurrentAttr = w.textAttr;
  BorderChars = w.frameChars;
  SetTextWindow(w.innerLeft, w.innerTop, w.innerRight, w.innerBottom);

  // 5. Contents.
  if (w.keepContents && w.shownBefore) {
    RestoreRect(w.outerLeft, w.outerTop, w.outerRight, w.outerBottom, false, w.contentsBuffer);
  } else {
    if (w.zoom) ZoomOpen(w);
    if (w.framed)
      DrawFrame(w.outerLeft, w.outerTop, w.outerRight, w.outerBottom, w.frameAttr, w.titleAttr, HeapString(w.title));
    if (w.clearOnShow) ClearWindow();
  }

  // 6. Shadow.
  if (w.shadow) PaintShadow(w);

  // 7. Activate.
  SetTextWindow(w.innerLeft, w.innerTop, w.innerRight, w.innerBottom);
  MoveCursorAbs(w.activeCursorColumn, w.activeCursorRow);
  SetCursorShape(w.activeCursorFirst, w.activeCursorLast);

  // 8.
  w.shown = true;
  w.shownBefore = true;
  return true;
}

TextWindow* HideWindow() {
  if (!g_stack) return nullptr;
  TextWindow& w = *g_stack->window;

  // 1. The window's own cells, for a later show.
  if (w.keepContents) SaveRect(w.outerLeft, w.outerTop, w.outerRight, w.outerBottom, false, w.contentsBuffer);

  // 2. The activation state for a later show.
  w.activeCursorFirst = CursorFirstLine();
  w.activeCursorLast = CursorLastLine();
  if (w.clearOnShow) {
    w.activeCursorColumn = w.innerLeft;
    w.activeCursorRow = w.innerTop;
  } else {
    w.activeCursorColumn = static_cast<std::uint8_t>(CursorColAbs());
    w.activeCursorRow = static_cast<std::uint8_t>(CursorRowAbs());
  }

  // 3, 4. Shadow, then what lay under the window.
  if (w.shadow) RestoreShadow(w);
  if (w.zoom)
    ZoomClose(w);
  else
    RestoreRect(w.outerLeft, w.outerTop, w.outerRight, w.outerBottom, false, w.underBuffer);

  // 5. The screen state from before the window was shown.
  CurrentAttr = w.savedAttr;
  BorderChars = w.savedBorderChars;
  TextWindowRect = w.savedRect;
  SetCursorShape(w.savedCursorFirst, w.savedCursorLast);
  MoveCursorAbs(w.savedCursorColumn, w.savedCursorRow);

  // 6. Off the stack.
  w.shown = false;
  StackNode* node = g_stack;
  g_stack = node->next;
  platform::FreeMem(node, sizeof(StackNode));
  return &w;
}

TextWindow* ActiveWindow() { return g_stack ? g_stack->window : nullptr; }

ScopedWindow::ScopedWindow(int left, int top, int right, int bottom, bool framed, bool clearOnShow, bool keepContents,
                           std::uint8_t textAttr, std::uint8_t frameAttr, std::uint8_t titleAttr, std::string_view title) {
  NewTextWindow(window_, left, top, right, bottom, framed, clearOnShow, keepContents, textAttr, frameAttr, titleAttr,
                title);
}

ScopedWindow::~ScopedWindow() {
  Hide();
  FreeWindow(window_);
}

bool ScopedWindow::Show() {
  if (made() && !shown()) ShowWindow(window_);
  return shown();
}

void ScopedWindow::Hide() {
  // Only the active window can be hidden in order; FreeWindow takes care of a caller that
  // left another one shown above it.
  if (shown() && ActiveWindow() == window_) HideWindow();
}

}  // namespace kurvan::tui
