/*
 * Lays a numbered list out in columns inside a text window, scrolls the columns together and moves
 * a highlight until an exit key arrives. ComputeGeometry derives the layout from the inner size,
 * the count and the shared PickListSettings, and it stays fixed during a run. In the loop of
 * RunPickList, Place turns the current entry and its screen row into the first row shown,
 * ListPainter draws what changed, and ApplyKey moves both values for the next pass. ApplyKey may
 * leave row out of range, so Place must run before drawing. PickFromList wraps that loop in a
 * window sized to the list.
 */
#include "tui/picklist.h"

#include <algorithm>

#include "tui/scopedvalue.h"
#include "tui/strings.h"

namespace kurvan::tui {

PickListSettingsData PickListSettings;

void InitPickList() { PickListSettings = PickListSettingsData{}; }

MenuKeySet MakeMenuKeySet(std::initializer_list<MenuKey> keys) {
  MenuKeySet set;
  for (MenuKey k : keys) set.set(k);
  return set;
}

namespace {

// The text area of the list's window and its (already mapped) text attribute.
struct ListArea {
  int left = 1, top = 1, width = 0, height = 0;
  std::uint8_t textAttr = 0x07;
};

ListArea AreaOf(const TextWindow* w) {
  ListArea a;
  a.left = w->innerLeft;
  a.top = w->innerTop;
  a.width = w->innerRight - w->innerLeft + 1;
  a.height = w->innerBottom - w->innerTop + 1;
  a.textAttr = w->textAttr;
  return a;
}

// Entries run down one column before the next begins: 10 entries in 3 columns give R = 4, so the
// columns hold 1 to 4, 5 to 8 and 9 to 10.
struct Geometry {
  int columns = 1;  // C
  int width = 0;    // W: column width
  int rows = 0;     // R: rows per column
  int visible = 0;  // V: visible rows
  bool wrap = false;
};

Geometry ComputeGeometry(int innerWidth, int innerHeight, int count) {
  const auto& s = PickListSettings;
  Geometry g;
  g.columns = std::max(1, s.columns);
  g.width = std::max(0, innerWidth) / g.columns;
  g.rows = (count + g.columns - 1) / g.columns;
  g.rows = std::max(g.rows, s.minimumRows);
  // This cap comes after the minimum, so 3 entries with minimumRows 5 still get 3 rows.
  g.rows = std::min(g.rows, count);
  g.visible = std::min({innerHeight, count, s.maximumRows, g.rows});
  g.visible = std::max(g.visible, 0);
  g.wrap = !(g.visible != g.rows && s.wrapOnlyWhenWhole);
  return g;
}

// Divides by g.rows, so callers first leave when visible is 0; visible never exceeds rows, so a
// positive one rules out zero rows.
int RowIndexOf(const Geometry& g, int entry) { return ((entry - 1) % g.rows) + 1; }

// Brings row into range for the current entry and returns the first row index shown.
int Place(const Geometry& g, int current, int& row) {
  const int a = RowIndexOf(g, current);
  row = std::min({row, a, g.visible});
  // A row above this would leave unused lines below the end of the columns. With R = 20, V = 5 and
  // entry 18 in one column, lowest is 3, so row 1 becomes 3 and rows 16 to 20 are shown.
  const int lowest = a + g.visible - g.rows;
  if (lowest >= 0 && row < lowest) row = lowest;
  row = std::max(row, 1);
  return ((current - row) % g.rows) + 1;
}

class ListPainter {
 public:
  ListPainter(const ListArea& area, const Geometry& g, const PickItemSource& source, int count)
      : area_(area), g_(g), source_(source), count_(count) {}

  // Draws entry k (possibly beyond the count: blanks) at its place for first row top.
  void Entry(int k, int top, std::uint8_t attr) const {
    const int column = (k - 1) / g_.rows;
    const int t = ((k - 1) % g_.rows) + 1;
    if (t < top || t > top + g_.visible - 1 || column >= g_.columns) return;
    std::string text;
    if (k >= 1 && k <= count_ && source_) source_(text, k);
    if (static_cast<int>(text.size()) > g_.width) text.resize(static_cast<std::size_t>(g_.width));
    // Padding to the column width wipes the longer text of a previous entry and makes the
    // highlight a full-width bar.
    text = PadRight(text, g_.width);
    ScreenWrite(text, area_.top + (t - top), area_.left + column * g_.width, attr);
  }

  void All(int top) const {
    for (int c = 0; c < g_.columns; ++c)
      for (int t = top; t < top + g_.visible; ++t) Entry(c * g_.rows + t, top, area_.textAttr);
  }

  void CursorTo(int k, int top) const {
    const int column = (k - 1) / g_.rows;
    const int t = ((k - 1) % g_.rows) + 1;
    MoveCursorAbs(area_.left + column * g_.width, area_.top + (t - top));
  }

  std::uint8_t TextAttr() const { return area_.textAttr; }

 private:
  ListArea area_;
  Geometry g_;
  // Held by reference, so the source must outlive the painter.
  const PickItemSource& source_;
  int count_;
};

// One step of the key table; false for keys the list does not know.
void ApplyKey(const Geometry& g, int count, MenuKey key, int& current, int& row) {
  // Needs a count of at least 1, for the modulo and for the final clamp.
  const int R = g.rows, V = g.visible, C = g.columns, N = count;
  const int t = RowIndexOf(g, current);
  auto upWrapped = [&] {
    current = current == 1 ? N : current - 1;
    row = V;
  };
  auto forwardWrapped = [&] {
    current = current == N ? 1 : current + 1;
    row = 1;
  };
  switch (key) {
    case 0xC7:  // Home
      current = 1;
      break;
    case 0xCF:  // End
      current = N;
      row = 1;
      break;
    case 0xC8:  // Up
      if (t != 1) {
        --current;
        --row;
      } else if (g.wrap) {
        upWrapped();
      }
      break;
    case 0xD0:  // Down
      if (t != R && current < N) {
        ++current;
        ++row;
      } else if (g.wrap) {
        forwardWrapped();
      } else if (current == N) {
        // In a short last column the view can still scroll while the entry stays. With N = 10, R =
        // 4, V = 2 and entry 10 on row 2, row becomes 1 and the view moves from rows 1 and 2 to
        // rows 2 and 3.
        --row;
      }
      break;
    case 0xC9: {  // Page Up
      const int d = std::min(t - 1, V);
      if (d > 0)
        current -= d;
      else if (g.wrap)
        upWrapped();
      break;
    }
    case 0xD1: {  // Page Down
      const int d = std::min(R - t, V);
      if (d > 0 && current < N) {
        current += d;
        // A page can overshoot a last column that is shorter than R.
        if (current > N) {
          current = N;
          row = 1;
        }
      } else if (g.wrap) {
        forwardWrapped();
      }
      break;
    }
    case 0xCB:  // Left
      if (current > R) {
        current -= R;
      } else if (current > 1) {
        // From the first column, go to the last column one row higher. With N = 10, R = 4 and C =
        // 3, entry 3 leads to 10, while entry 4 gives 11, which the loop below brings back to 7.
        current = current - 1 + (C - 1) * R;
        --row;
      } else if (g.wrap) {
        current = C * R;
      }
      // The last column may be shorter: step back to a column that has this row.
      while (current > N) current -= R;
      break;
    case 0xCD:  // Right
      if (current <= N - R) {
        current += R;
      } else if (t != R) {
        current = t + 1;
        ++row;
      } else if (g.wrap) {
        current = 1;
      }
      break;
    default:
      break;
  }
  current = std::clamp(current, 1, N);
}

}  // namespace

void RedrawPickList(TextWindow* window, const PickItemSource& source, int current, int row,
                    int count) {
  if (window == nullptr || !window->shown || count <= 0) return;
  const ListArea area = AreaOf(window);
  const Geometry g = ComputeGeometry(area.width, area.height, count);
  if (g.visible <= 0) return;
  current = std::clamp(current, 1, count);
  const int top = Place(g, current, row);
  ListPainter(area, g, source, count).All(top);
}

void RunPickList(TextWindow* window, const PickItemSource& source, int& current, int& row,
                 int count, std::uint8_t highlightAttr, const MenuKeySet& exitKeys,
                 MenuKey& key, bool unhighlightAtEnd) {
  if (window == nullptr) return;
  if (!window->shown) ShowWindow(window);
  if (!window->shown) return;

  std::uint16_t cursorPos = 0, cursorShape = 0;
  SaveCursor(cursorPos, cursorShape);
  if (PickListSettings.hideCursor)
    CursorHidden();
  else
    CursorNormal();
  // With BreakCheck off the break handler records nothing, so Ctrl+Break reaches the list as an
  // ordinary key, code 0x0000, which MenuKeyOf turns into 0x80.
  const ScopedValue noBreak(BreakCheck, false);

  const ListArea area = AreaOf(window);
  const Geometry g = ComputeGeometry(area.width, area.height, count);
  if (count <= 0 || g.visible <= 0 || !source) {
    // Nothing to show or choose: only the exit keys act.
    do key = MenuKeyOf(ReadKeyCode());
    while (!exitKeys.test(key));
  } else {
    const ListPainter paint(area, g, source, count);
    // ScreenWrite stores the attribute as given, so the mapping has to happen here.
    const std::uint8_t highlight = MapAttr(highlightAttr);
    current = std::clamp(current, 1, count);
    row = std::max(row, 1);
    // No real first row is -1, so the first pass paints the whole list; later passes repaint it
    // only after scrolling.
    int shownTop = -1, shownCurrent = 0;
    for (;;) {
      const int top = Place(g, current, row);
      if (top != shownTop)
        paint.All(top);
      else if (current != shownCurrent)
        paint.Entry(shownCurrent, top, paint.TextAttr());
      paint.Entry(current, top, highlight);
      paint.CursorTo(current, top);
      shownTop = top;
      shownCurrent = current;
      key = MenuKeyOf(ReadKeyCode());
      // Tested before ApplyKey, so a cursor key in the exit set ends the run without moving the
      // highlight.
      if (exitKeys.test(key)) break;
      ApplyKey(g, count, key, current, row);
    }
    if (unhighlightAtEnd) paint.Entry(current, shownTop, paint.TextAttr());
  }

  RestoreCursor(cursorPos, cursorShape);
}

bool PickFromList(const PickItemSource& source, int count, int left, int top, int right,
                  int bottom, bool framed, std::uint8_t textAttr, std::uint8_t frameAttr,
                  std::uint8_t titleAttr, std::uint8_t highlightAttr, std::string_view title,
                  const MenuKeySet& exitKeys, int& current, MenuKey& key) {
  if (count <= 0 || !source) return false;
  const int frame = framed ? 1 : 0;
  const Geometry wanted =
      ComputeGeometry(right - left + 1 - 2 * frame, bottom - top + 1 - 2 * frame, count);
  if (wanted.visible <= 0) return false;

  // The minimum is applied again because ComputeGeometry caps rows at count: 3 entries with
  // minimumRows 5 get a window with 5 inner lines.
  const int height = std::max(wanted.visible, PickListSettings.minimumRows);
  const int windowBottom = top + height - 1 + 2 * frame;
  ScopedWindow window(left, top, right, windowBottom, framed, true, false, textAttr, frameAttr, titleAttr, title);
  if (!window.Show()) return false;
  if (current <= 0 || current > count) current = 1;
  // Only a starting wish: Place lowers it to the entry's own row or the last visible line.
  int row = current;
  RunPickList(window.get(), source, current, row, count, highlightAttr, exitKeys, key, false);
  return true;
}

}  // namespace kurvan::tui
