/*
 * Builds trees of menu boxes and runs them from the keyboard. A tree is made by NewMenuTree, then
 * filled by nested BeginMenuBox, AddMenuEntry and EndMenuBox calls and closed by FinishMenuTree;
 * RunMenu, CloseMenu and FreeMenuTree follow. The tree's stack of open boxes serves both phases:
 * while building, its top is the box that receives entries, and during a run it is the box that
 * receives keys. A failed allocation or screen save sets MenuError, after which the public
 * functions other than InitMenus and ReadMenuKey do nothing.
 */
#include "tui/menus.h"

#include <new>

#include "platform/memory.h"

namespace kurvan::tui {

bool MenuError = false;

namespace {
// The tree the building calls work on, as they take no tree argument. NewMenuTree switches it to
// the new tree.
MenuTree* g_building = nullptr;

// Every record and string is measured against the largest free block first; a
// shortfall makes the whole menu system inert for the rest of the run.
template <class T>
T* Allocate() {
  if (MenuError) return nullptr;
  if (platform::MaxAvail() < sizeof(T)) {
    MenuError = true;
    return nullptr;
  }
  platform::SoftFailScope soft;
  void* p = platform::GetMem(sizeof(T));
  if (!p) {
    MenuError = true;
    return nullptr;
  }
  // The object is constructed in memory from GetMem, so it must go back through Release and not
  // through delete.
  return new (p) T();
}

// Counterpart of Allocate: runs the destructor, returns the same number of bytes and clears the
// caller's pointer.
template <class T>
void Release(T*& p) {
  if (!p) return;
  p->~T();
  platform::FreeMem(p, sizeof(T));
  p = nullptr;
}

// Keeps at most 255 characters. A null result always comes with MenuError set, so callers may test
// either.
HeapStringPtr CopyString(std::string_view text) {
  if (MenuError) return nullptr;
  text = text.substr(0, 255);
  if (platform::MaxAvail() < text.size() + 1) {
    MenuError = true;
    return nullptr;
  }
  platform::SoftFailScope soft;
  HeapStringPtr s = NewHeapString(text);
  if (!s) MenuError = true;
  return s;
}

// Returned as a number because the size and position formulas add it in.
int FrameWidth(const MenuBox* box) { return box->noFrame ? 0 : 1; }

void Clamp(MenuBox* box) {
  if (box->right > ScreenInfo.Columns) box->right = ScreenInfo.Columns;
  if (box->bottom > ScreenInfo.Rows) box->bottom = ScreenInfo.Rows;
}

// Limits instead of wrapping round: 300 becomes 255 and -5 becomes 0.
std::uint8_t ToByte(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Draws one entry in the colours of its state, with box->current deciding which. A null item is
// ignored, so callers can pass box->current of an empty box.
void DrawItem(const MenuTree* tree, const MenuBox* box, const MenuEntry* item) {
  if (!item) return;
  const int fw = FrameWidth(box);
  std::string text = HeapString(item->text);
  int row, column, hot = item->hotLetter;
  if (box->orientation == MenuBar) {
    row = box->top + fw;
    column = box->left + item->position;
  } else if (fw == 1) {
    // Fills the inside of the frame: a box from column 10 to 20 has 9 cells, 11 to 19. The blank
    // in front moves the text one cell to the right, hence the correction of hot below.
    text = PadRight(" " + text, box->right - box->left - 1);
    row = box->top + item->position;
    column = box->left + 1;
    if (hot > 0) ++hot;
  } else {
    text = PadRight(text, box->right - box->left + 1);
    row = box->top + item->position;
    column = box->left;
  }
  if (row > ScreenInfo.Rows) return;
  // The decorator receives the padded text; the hot letter is then counted in whatever it returns.
  if (tree->decorator) {
    std::string result;
    tree->decorator(result, text, item->code);
    text = result;
  }
  // Cells from column to the right edge, both included: with 80 columns, column 78 leaves 3.
  const int room = ScreenInfo.Columns - column + 1;
  if (room <= 0) return;
  if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(room));
  const MenuColours& c = box->colours;
  if (item != box->current) {
    if (hot > 0 && hot <= static_cast<int>(text.size())) {
      // The text is written in three pieces. With hot = 3 and column = 10, two characters start at
      // 10, the hot letter stands at 12 and the rest starts at 13.
      const auto h = static_cast<std::size_t>(hot);
      ScreenWrite(std::string_view(text).substr(0, h - 1), row, column, c[2]);
      ScreenWrite(std::string_view(text).substr(h - 1, 1), row, column + hot - 1, c[4]);
      ScreenWrite(std::string_view(text).substr(h), row, column + hot, c[2]);
    } else {
      ScreenWrite(text, row, column, c[2]);
    }
    return;
  }
  // The current entry is written in one colour without a marked hot letter. It alone places the
  // cursor and writes the hint, which is padded to the full row to wipe out the one before.
  ScreenWrite(text, row, column, c[3]);
  MoveCursorAbs(column, row);
  if (box->hintRow != 0) {
    std::string hint = PadRight(HeapString(item->hint), ScreenInfo.Columns);
    hint.resize(ScreenInfo.Columns);
    ScreenWrite(hint, box->hintRow, 1, c[5]);
  }
}

// Saves the screen below the box before anything is drawn. False means that MenuError is set.
bool DrawBox(const MenuTree* tree, MenuBox* box) {
  Clamp(box);
  if (!SaveRect(box->left, box->top, box->right, box->bottom, true, box->savedBox)) {
    MenuError = true;
    return false;
  }
  // Kept apart from the box's own corners, because the restore and the buffer size in FreeBox must
  // match the area that was saved.
  box->savedLeft = box->left;
  box->savedTop = box->top;
  box->savedRight = box->right;
  box->savedBottom = box->bottom;
  const int width = box->right - box->left + 1;
  // Clamp can move right to the left of left; without the test the negative width would turn into
  // a huge length.
  const std::string blanks(static_cast<std::size_t>(width > 0 ? width : 0), ' ');
  for (int r = box->top; r <= box->bottom; ++r) ScreenWrite(blanks, r, box->left, box->colours[2]);
  if (box->hintRow != 0) {
    box->savedColumns = ScreenInfo.Columns;
    if (!SaveRect(1, box->hintRow, box->savedColumns, box->hintRow, true, box->savedHint)) {
      MenuError = true;
      return false;
    }
    ScreenWrite(std::string(box->savedColumns, ' '), box->hintRow, 1, box->colours[5]);
  }
  if (!box->noFrame) {
    const MenuFrame& f = box->frame;
    SetBorderChars(f[5], f[4], f[3], f[2], f[1], f[0]);
    DrawFrame(box->left, box->top, box->right, box->bottom, box->colours[0], box->colours[1], "");
    // Written over the top border and centred: a title of 7 characters in a box 20 wide starts 6
    // cells after its left edge. One wider than the box is cut to the box width.
    std::string title = HeapString(box->title);
    if (!title.empty()) {
      if (static_cast<int>(title.size()) <= width)
        ScreenWrite(title, box->top, box->left + (width - static_cast<int>(title.size())) / 2,
                    box->colours[1]);
      else
        ScreenWrite(std::string_view(title).substr(0, static_cast<std::size_t>(width)), box->top,
                    box->left, box->colours[1]);
    }
  }
  for (const MenuEntry* item = box->first; item; item = item->next) DrawItem(tree, box, item);
  return true;
}

// Boxes must be erased innermost first, since the saved background of each one contains the boxes
// opened before it.
void EraseBox(MenuBox* box) {
  // The hint row was saved after the box was filled, so it goes back first.
  if (box->savedHint)
    RestoreRect(1, box->hintRow, box->savedColumns, box->hintRow, true, box->savedHint);
  if (box->savedBox)
    RestoreRect(box->savedLeft, box->savedTop, box->savedRight, box->savedBottom, true,
                box->savedBox);
}

// Keeps tree->current equal to the box on top of the stack. On failure the stack is unchanged.
bool Push(MenuTree* tree, MenuBox* box) {
  auto* node = Allocate<MenuStackNode>();
  if (!node) return false;
  node->box = box;
  node->next = tree->open;
  tree->open = node;
  tree->current = box;
  return true;
}

// Frees the stack node only. The box stays in the tree with its current entry, so a sub-menu
// opened again starts where it was left.
void Pop(MenuTree* tree) {
  MenuStackNode* node = tree->open;
  if (!node) return;
  tree->open = node->next;
  Release(node);
  tree->current = tree->open ? tree->open->box : nullptr;
}

// Opens a sub-menu during a run: pushed and drawn.
bool OpenBox(MenuTree* tree, MenuBox* box) {
  if (!Push(tree, box)) return false;
  return DrawBox(tree, box);
}

void SetCurrent(const MenuTree* tree, MenuBox* box, MenuEntry* item) {
  MenuEntry* old = box->current;
  // Has to be set before the drawing, because DrawItem compares with it to choose the colours. The
  // new entry is drawn last.
  box->current = item;
  DrawItem(tree, box, old);
  DrawItem(tree, box, item);
}

// Wraps round at both ends; a single entry moves to itself.
void MoveBy(const MenuTree* tree, MenuBox* box, bool forward) {
  MenuEntry* cur = box->current;
  if (!cur) return;
  MenuEntry* next = forward ? (cur->next ? cur->next : box->first)
                            : (cur->previous ? cur->previous : box->last);
  SetCurrent(tree, box, next);
}

// Sets the first entry as current in this box and in all sub-menus below it.
void ResetCurrents(MenuBox* box) {
  if (!box) return;
  box->current = box->first;
  for (MenuEntry* item = box->first; item; item = item->next) ResetCurrents(item->child);
}

// Frees the sub-menus first, then the entries, the title, any saved screen areas and the box
// itself.
void FreeBox(MenuBox*& box) {
  if (!box) return;
  for (MenuEntry* item = box->first; item;) {
    // Read now, because the entry is gone after Release.
    MenuEntry* next = item->next;
    FreeBox(item->child);
    if (item->ownsStrings) {
      DisposeHeapString(item->text);
      DisposeHeapString(item->hint);
    }
    Release(item);
    item = next;
  }
  DisposeHeapString(box->title);
  // Two bytes per saved cell: an area of 20 by 5 takes 200 bytes.
  const std::size_t boxBytes =
      static_cast<std::size_t>(box->savedRight - box->savedLeft + 1) * (box->savedBottom - box->savedTop + 1) * 2;
  if (box->savedBox) platform::FreeMem(box->savedBox, boxBytes);
  if (box->savedHint) platform::FreeMem(box->savedHint, static_cast<std::size_t>(box->savedColumns) * 2);
  Release(box);
}
}  // namespace

// Clears the error state and forgets the tree being built; it frees nothing.
void InitMenus() {
  MenuError = false;
  g_building = nullptr;
}

MenuTree* NewMenuTree(const MenuKeySet& exitKeys, ItemDecorator decorator) {
  auto* tree = Allocate<MenuTree>();
  if (!tree) return nullptr;
  tree->exitKeys = exitKeys;
  tree->decorator = decorator;
  g_building = tree;
  return tree;
}

void BeginMenuBox(int left, int top, int hintRow, MenuOrientation orientation,
                  const MenuFrame& frame, const MenuColours& colours, std::string_view title) {
  if (MenuError || !g_building) return;
  auto* box = Allocate<MenuBox>();
  if (!box) return;
  box->left = ToByte(left);
  box->top = ToByte(top);
  box->hintRow = ToByte(hintRow);
  box->orientation = orientation;
  box->frame = frame;
  box->noFrame = frame == kMenuNoFrame;
  // Colours are mapped once, here; drawing uses the stored values as they are.
  for (std::size_t i = 0; i < colours.size(); ++i)
    box->colours[i] = ColourMapping ? MapAttr(colours[i]) : colours[i];
  if (!title.empty()) {
    box->title = CopyString(title);
    if (!box->title) {
      Release(box);
      return;
    }
  }
  // Size of the box without entries. With a frame at left 10 and top 5, right is 13 and bottom is
  // 7 for a bar, which has one text row, or 6 for a list, which gains a row with each entry.
  const int fw = FrameWidth(box);
  box->right = ToByte(left + 3 * fw);
  box->bottom = ToByte(orientation == MenuBar ? top + 2 * fw : top + 2 * fw - 1);
  Clamp(box);

  MenuTree* tree = g_building;
  // With a box open, the new one becomes the sub-menu of that box's current entry, which is the
  // one added last. This is why a sub-menu is begun directly after its entry.
  if (tree->open) {
    if (MenuEntry* owner = tree->open->box->current) owner->child = box;
  } else if (!tree->top) {
    tree->top = box;
  }
  // The box is already linked into the tree, so the links must be cleared before it is released,
  // or the tree would point to freed memory.
  if (!Push(tree, box)) {
    if (tree->top == box) tree->top = nullptr;
    if (tree->open && tree->open->box->current && tree->open->box->current->child == box)
      tree->open->box->current->child = nullptr;
    DisposeHeapString(box->title);
    Release(box);
  }
}

void AddMenuEntry(std::string_view text, int position, int hotLetter, std::int32_t code,
                  std::string_view hint) {
  if (MenuError || !g_building || !g_building->current) return;
  MenuBox* box = g_building->current;
  auto* item = Allocate<MenuEntry>();
  if (!item) return;
  item->text = CopyString(text);
  item->hint = CopyString(hint);
  // One test covers both copies: after a failure of the first, the second returns at once and
  // MenuError stays set.
  if (MenuError) {
    DisposeHeapString(item->text);
    DisposeHeapString(item->hint);
    Release(item);
    return;
  }
  item->position = ToByte(position);
  item->hotLetter = ToByte(hotLetter);
  item->code = code;
  // The entry goes in behind the current one and becomes current itself, so successive calls keep
  // their order.
  MenuEntry* after = box->current;
  item->previous = after;
  item->next = after ? after->next : box->first;
  if (item->next) item->next->previous = item;
  else box->last = item;
  if (after) after->next = item;
  else box->first = item;
  box->current = item;

  // The box grows to fit. A framed list at left 10 with a text of 6 gets right = 10 + 6 + 4 - 1 =
  // 19: two frame cells, a blank on each side and the text. A framed bar at left 1 with a text of
  // 4 at position 10 gets right = 15, just after the text in 11 to 14.
  const int fw = FrameWidth(box);
  const int length = static_cast<int>(std::min<std::size_t>(text.size(), 255));
  if (box->orientation == MenuBar) {
    box->right = ToByte(std::max<int>(box->right, box->left + position + length + fw));
  } else {
    box->bottom = ToByte(box->bottom + 1);
    box->right = ToByte(std::max<int>(box->right, box->left + length + 4 * fw - 1));
  }
  Clamp(box);
}

// The box below becomes the receiving one again, with the entry that owns the finished sub-menu
// still current.
void EndMenuBox() {
  if (MenuError || !g_building) return;
  Pop(g_building);
}

// Building leaves the last added entry current in each box; this makes a run start on the first.
void FinishMenuTree(MenuTree* tree) {
  if (MenuError || !tree) return;
  ResetCurrents(tree->top);
}

MenuKey ReadMenuKey() {
  std::uint8_t c = ReadKeyChar();
  // A key without a character is told by its scan code with the top bit set, so 0x48 becomes 0xC8
  // and cannot be mistaken for an ASCII character.
  if (c == 0) c = static_cast<std::uint8_t>(ReadKeyChar() | 0x80);
  return c;
}

// Returns the code of the entry on which the run ended, with the ending key in key. The boxes stay
// on the screen and on the stack until CloseMenu, so another call can go on from there.
std::int32_t RunMenu(MenuTree* tree, MenuKey& key) {
  if (MenuError || !tree || !tree->top) return 0;
  std::uint16_t cursorPos = 0, cursorShape = 0;
  SaveCursor(cursorPos, cursorShape);
  CursorHidden();

  std::int32_t code = 0;
  bool done = false;
  // Boxes left open by an earlier run are kept; redrawing the current entry brings back the cursor
  // and the hint. Otherwise the stack is emptied and the top box opened.
  if (tree->displayed && tree->open) {
    DrawItem(tree, tree->open->box, tree->open->box->current);
  } else {
    while (tree->open) Pop(tree);
    tree->displayed = true;
    if (!OpenBox(tree, tree->top)) done = true;
  }

  auto endWith = [&](std::int32_t c, MenuKey k) {
    code = c;
    key = k;
    done = true;
  };
  // An entry with a sub-menu opens it; one without ends the run, reported as Return even when a
  // hot letter chose it.
  auto select = [&](MenuBox* box) {
    MenuEntry* item = box->current;
    if (!item) return;
    if (!item->child) endWith(item->code, MenuKeyReturn);
    else OpenBox(tree, item->child);
  };
  // Erases the innermost sub-menu, moves in the one below it and opens the new
  // current item's sub-menu, if any.
  auto closeAndMove = [&](bool forward) {
    // Called only when the open box has a parent, so the stack is not empty after the Pop.
    EraseBox(tree->open->box);
    Pop(tree);
    MenuBox* box = tree->open->box;
    MoveBy(tree, box, forward);
    if (box->current && box->current->child) OpenBox(tree, box->current->child);
  };

  while (!done && !MenuError) {
    MenuKey k = ReadMenuKey();
    // Looked up again for each key, because the key before may have opened or closed a box.
    MenuBox* box = tree->open->box;
    MenuBox* parent = tree->open->next ? tree->open->next->box : nullptr;
    MenuEntry* item = box->current;
    const bool bar = box->orientation == MenuBar;
    const bool hasChild = item && item->child;
    switch (k) {
      case MenuKeyUp:
      // In a list these keys move. In a bar they open the current entry's sub-menu or, if it has
      // none and the bar belongs to a list, close the bar and move in that list.
      case MenuKeyDown: {
        const bool forward = k == MenuKeyDown;
        if (!bar) MoveBy(tree, box, forward);
        else if (hasChild) select(box);
        else if (parent && parent->orientation == MenuList) closeAndMove(forward);
        break;
      }
      case MenuKeyLeft:
      // In a bar these keys move. In a list below a bar they close the list and go to the
      // neighbouring bar entry; in another list they open the current entry's sub-menu.
      case MenuKeyRight: {
        const bool forward = k == MenuKeyRight;
        if (bar) MoveBy(tree, box, forward);
        else if (parent && parent->orientation == MenuBar) closeAndMove(forward);
        else if (hasChild) select(box);
        break;
      }
      case MenuKeyHome:
        if (box->first) SetCurrent(tree, box, box->first);
        break;
      case MenuKeyEnd:
        if (box->last) SetCurrent(tree, box, box->last);
        break;
      case MenuKeyReturn:
        select(box);
        break;
      case MenuKeyEsc:
        // Esc ends the run in the outermost box only. In a sub-menu it goes back one level and
        // redraws the entry there for its cursor and hint.
        if (!parent) {
          endWith(item ? item->code : 0, MenuKeyEsc);
        } else {
          EraseBox(box);
          Pop(tree);
          DrawItem(tree, tree->open->box, tree->open->box->current);
        }
        break;
      default:
        // The keys with a case above never get here, so putting one of them into exitKeys has no
        // effect.
        if (tree->exitKeys.test(k)) {
          endWith(item ? item->code : 0, k);
        } else if (k >= 32 && k <= 127) {
          // The first entry whose hot letter matches wins, upper and lower case being equal for a
          // to z. A hotLetter of 0 or beyond the text means that the entry has none.
          for (MenuEntry* e = box->first; e; e = e->next) {
            std::string text = HeapString(e->text);
            if (e->hotLetter == 0 || e->hotLetter > text.size()) continue;
            if (Upper(text[e->hotLetter - 1u]) != Upper(static_cast<char>(k))) continue;
            // Comes before select, which works on the current entry.
            SetCurrent(tree, box, e);
            select(box);
            break;
          }
        }
        break;
    }
  }
  if (MenuError) {
    code = 0;
    key = 0;
  }
  RestoreCursor(cursorPos, cursorShape);
  return code;
}

// Takes the boxes off the screen from the innermost outwards. Without reset each box keeps its
// current entry for the next run.
void CloseMenu(MenuTree* tree, bool reset) {
  if (MenuError || !tree) return;
  if (tree->displayed) {
    while (tree->open) {
      EraseBox(tree->open->box);
      Pop(tree);
    }
    tree->displayed = false;
  }
  if (reset) FinishMenuTree(tree);
}

// Pops the stack nodes first, as FreeBox reaches only the boxes. Nothing is restored on the
// screen, so a displayed menu has to go through CloseMenu before this.
void FreeMenuTree(MenuTree*& tree) {
  if (MenuError || !tree) return;
  while (tree->open) Pop(tree);
  FreeBox(tree->top);
  if (g_building == tree) g_building = nullptr;
  Release(tree);
}

}  // namespace kurvan::tui
