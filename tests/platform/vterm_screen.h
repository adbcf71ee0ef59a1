// A terminal emulator (libvterm) that turns output bytes back into cells, for comparing
// what the program wrote with what it meant to show.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/render.h"
#include "platform/video.h"

namespace kurvan::testing {

// Wraps a libvterm terminal so that a test can feed it the program's output and read back
// characters, colours, cursor state and bells. Feed runs the parser, which updates the cell grid
// and calls the static callbacks; these find their object through the user pointer and store the
// cursor properties and the bell count in its public fields. CompareCells then checks the grid
// against a VideoState, using the renderer's own style rules and AnsiIndex for the colour order.
class VTermEmulator {
 public:
  VTermEmulator(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer it is given, so the table has to outlive the constructor. All
    // emulators can share it because each registers its own this as user data.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = &VTermEmulator::OnTermProp;
    callbacks.bell = &VTermEmulator::OnBell;
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    // Without this the screen layer keeps no separate buffer for the alternate screen, which the
    // program switches to with ESC [ ? 1049 h.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  ~VTermEmulator() { vterm_free(vt_); }
  // A copy would free the same VTerm twice, and the callbacks would still point at the first
  // object.
  VTermEmulator(const VTermEmulator&) = delete;
  VTermEmulator& operator=(const VTermEmulator&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
  }

  VTermScreenCell Cell(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell;
  }
  char32_t Char(int row, int col) const {
    char32_t c = Cell(row, col).chars[0];
    // A cell that was never written holds 0 and counts as a blank, so erased and blank-filled
    // areas compare equal.
    return c == 0 ? U' ' : c;
  }
  // The text of a row as UTF-8.
  std::string Text(int row) const {
    std::string s;
    for (int c = 0; c < cols_; ++c) platform::AppendUtf8(s, Char(row, c));
    return s;
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool cursorVisible = true;
  int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursorBlink = true;
  int bells = 0;


 private:
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VTermEmulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible = val->boolean;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursorShape = val->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursorBlink = val->boolean;
    // Returning 1 tells libvterm that the property was handled.
    return 1;
  }
  static int OnBell(void* user) {
    ++static_cast<VTermEmulator*>(user)->bells;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  int rows_, cols_;
};

// The ANSI colour index (0-15) the renderer gives a DOS colour number.
inline int AnsiIndex(int dos) {
  // DOS has blue in bit 0 and red in bit 2, ANSI the other way round, so the map swaps these two
  // bits. Bit 3, the bright flag, is carried over: DOS 1 becomes 4, 6 becomes 3 and 9 becomes 12.
  static constexpr int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return map[dos & 7] + (dos & 8);
}

// Compares the emulator's cells with the video state (16 colours); returns a
// description of the first difference, or "" when all cells agree.
inline std::string CompareCells(const VTermEmulator& term, const platform::VideoState& v) {
  for (int r = 0; r < platform::kScreenRows; ++r) {
    for (int c = 0; c < platform::kScreenColumns; ++c) {
      // Each cell takes two bytes, character then attribute: with 80 columns, row 1 column 2 is
      // cell 82, its character at 164 and its attribute at 165.
      const std::size_t i = static_cast<std::size_t>(r * platform::kScreenColumns + c) * 2;
      const auto want = platform::Renderer::StyleOf(v.cells[i + 1], v.mode);
      const char32_t wantChar = platform::kCp437ToUnicode[v.cells[i]];
      VTermScreenCell cell = term.Cell(r, c);
      const char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
      std::string where = "row " + std::to_string(r) + " col " + std::to_string(c) + ": ";
      if (got != wantChar)
        return where + "char U+" + std::to_string(static_cast<unsigned>(got)) + " want U+" +
               std::to_string(static_cast<unsigned>(wantChar));
      // A colour sent as direct RGB counts as a difference even if it would look the same.
      if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || cell.fg.indexed.idx != AnsiIndex(want.fg))
        return where + "fg " + std::to_string(cell.fg.indexed.idx) + " want " + std::to_string(AnsiIndex(want.fg));
      if (!VTERM_COLOR_IS_INDEXED(&cell.bg) || cell.bg.indexed.idx != AnsiIndex(want.bg))
        return where + "bg " + std::to_string(cell.bg.indexed.idx) + " want " + std::to_string(AnsiIndex(want.bg));
      if (static_cast<bool>(cell.attrs.blink) != want.blink) return where + "blink";
      if ((cell.attrs.underline != 0) != want.underline) return where + "underline";
    }
  }
  return "";
}

}  // namespace kurvan::testing
