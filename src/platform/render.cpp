#include "platform/render.h"

#include <cstring>

#include "platform/cp437.h"

namespace kurvan::platform {

namespace {

// DOS colour order (blue = 1) -> ANSI colour order (red = 1).
constexpr std::uint8_t kDosToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The EGA/VGA text palette, for 24-bit output (brown is 0xAA5500, not dark yellow).
constexpr std::uint8_t kEgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  if (n == 0) buf[len++] = '0';
  while (n > 0) {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  while (len > 0) out.push_back(buf[--len]);
}

// CSI [n] final, leaving out n when it is 1 (the default).
void AppendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final);
}

void AppendColour(std::string& out, int colour, bool background, bool truecolor) {
  if (truecolor) {
    out += background ? "48;2;" : "38;2;";
    const auto& rgb = kEgaPalette[colour & 15];
    AppendNumber(out, rgb[0]);
    out.push_back(';');
    AppendNumber(out, rgb[1]);
    out.push_back(';');
    AppendNumber(out, rgb[2]);
    return;
  }
  int ansi = kDosToAnsi[colour & 7];
  AppendNumber(out, background ? 40 + ansi : (colour & 8) ? 90 + ansi : 30 + ansi);
}

// A frame this small goes out in one write() that fits one chunk of a pseudo-terminal
// (2048 bytes) and one network packet: the terminal reads it whole and shows only its
// result, so it needs neither synchronized output nor the cursor hidden while the cells
// change. A larger frame might be read in pieces and keeps both.
constexpr std::size_t kSmallFrame = 1024;

// The shortest way to move the cursor from (fr, fc) to (tr, tc), 0-based; fr/fc -1
// when unknown. Only moves that every xterm-compatible terminal makes alike, whatever
// the tty's output processing: cursor addressing (CUP, CHA, VPA), relative moves (CUU,
// CUD, CUF, CUB), carriage return and backspace; never a line feed, which a tty may turn
// into CR LF and which scrolls at the bottom.
std::string MoveSequence(int fr, int fc, int tr, int tc) {
  std::string best = "\x1b[";
  if (tr != 0 || tc != 0) {
    AppendNumber(best, tr + 1);
    if (tc != 0) {
      best.push_back(';');
      AppendNumber(best, tc + 1);
    }
  }
  best.push_back('H');
  if (fr < 0) return best;
  std::string vertical[2];
  int verticals = 1;
  if (tr != fr) {
    AppendCsi(vertical[0], tr > fr ? tr - fr : fr - tr, tr > fr ? 'B' : 'A');
    AppendCsi(vertical[verticals++], tr + 1, 'd');
  }
  std::string horizontal[4];
  int horizontals = 0;
  if (fc >= 0) {
    std::string& h = horizontal[horizontals++];
    if (tc > fc) AppendCsi(h, tc - fc, 'C');
    if (tc < fc) AppendCsi(h, fc - tc, 'D');
    if (tc < fc && fc - tc <= 3) horizontal[horizontals++].assign(static_cast<std::size_t>(fc - tc), '\b');
  }
  std::string& cr = horizontal[horizontals++];
  cr = "\r";
  if (tc > 0) AppendCsi(cr, tc, 'C');
  AppendCsi(horizontal[horizontals++], tc + 1, 'G');
  for (int i = 0; i < verticals; ++i)
    for (int j = 0; j < horizontals; ++j)
      if (vertical[i].size() + horizontal[j].size() < best.size()) best = vertical[i] + horizontal[j];
  return best;
}

}  // namespace

CursorStyle CursorStyleFor(std::uint8_t mode, std::uint8_t firstLine, std::uint8_t lastLine) {
  const int height = mode == 7 ? 14 : 8;
  const int first = firstLine & 0x1F, last = lastLine & 0x1F;
  if (first == 0 || last < first) return CursorStyle::kBlock;
  const int lines = last - first + 1;
  if (lines <= 2) return CursorStyle::kUnderline;
  if (2 * lines < height) return CursorStyle::kBar;
  return CursorStyle::kBlock;
}

Renderer::Style Renderer::StyleOf(std::uint8_t attr, std::uint8_t mode) {
  Style s;
  s.blink = (attr & 0x80) != 0;
  if (mode != 7) {
    s.fg = attr & 0x0F;
    s.bg = (attr >> 4) & 0x07;
    return s;
  }
  // The monochrome display: black, normal, bright, underlined and inverse video.
  const int fg = attr & 0x07, bg = (attr >> 4) & 0x07;
  const bool bright = (attr & 0x08) != 0;
  if (bg == 7 && fg == 0) {
    s.fg = 0;
    s.bg = 7;
  } else if (fg == 0) {
    s.fg = 0;
    s.bg = 0;
  } else {
    s.fg = bright ? 15 : 7;
    s.bg = 0;
    s.underline = fg == 1;
  }
  return s;
}

void Renderer::MoveTo(std::string& out, int row, int col) {
  if (row == row_ && col == col_) return;
  out += MoveSequence(row_, col_, row, col);
  row_ = row;
  col_ = col;
}

void Renderer::SetStyle(std::string& out, const Style& s) {
  if (styleKnown_ && s == style_) return;
  std::string full = "\x1b[0";
  if (s.blink) full += ";5";
  if (s.underline) full += ";4";
  full.push_back(';');
  AppendColour(full, s.fg, false, options_.truecolor);
  full.push_back(';');
  AppendColour(full, s.bg, true, options_.truecolor);
  full.push_back('m');
  if (styleKnown_) {
    std::string diff = "\x1b[";
    auto sep = [&] {
      if (diff.size() > 2) diff.push_back(';');
    };
    if (s.blink != style_.blink) {
      sep();
      diff += s.blink ? "5" : "25";
    }
    if (s.underline != style_.underline) {
      sep();
      diff += s.underline ? "4" : "24";
    }
    if (s.fg != style_.fg) {
      sep();
      AppendColour(diff, s.fg, false, options_.truecolor);
    }
    if (s.bg != style_.bg) {
      sep();
      AppendColour(diff, s.bg, true, options_.truecolor);
    }
    diff.push_back('m');
    if (diff.size() < full.size()) full = std::move(diff);
  }
  out += full;
  style_ = s;
  styleKnown_ = true;
}

void Renderer::DrawCells(const VideoState& v, bool full, int lastRow, std::string& out) {
  for (int n = 1; n <= kScreenRows; ++n) {
    const int r = (lastRow + n) % kScreenRows;
    for (int c = 0; c < kScreenColumns; ++c) {
      const std::size_t i = static_cast<std::size_t>(r * kScreenColumns + c) * 2;
      if (!full && shown_[i] == v.cells[i] && shown_[i + 1] == v.cells[i + 1]) continue;
      const Style style = StyleOf(v.cells[i + 1], v.mode);
      if (row_ == r && col_ >= 0 && col_ < c && styleKnown_) {
        // Rewriting the unchanged cells in between is shorter than moving over them when
        // they are few and need no colours of their own: the colours the terminal is in,
        // then those of this cell (set here rather than after the move).
        const std::string move = MoveSequence(row_, col_, r, c);
        std::size_t bytes = 0;
        int k = col_, split = c;
        for (; k < c; ++k) {
          const std::size_t j = static_cast<std::size_t>(r * kScreenColumns + k) * 2;
          bytes += GlyphUtf8(v.cells[j]).size();
          const Style gap = StyleOf(v.cells[j + 1], v.mode);
          if (split == c && !(gap == style_)) split = k;
          if (bytes > move.size() || (split < c && !(gap == style))) break;
        }
        if (k == c) {
          for (k = col_; k < c; ++k) {
            if (k == split) SetStyle(out, style);
            out += GlyphUtf8(v.cells[static_cast<std::size_t>(r * kScreenColumns + k) * 2]);
          }
          col_ = c;
        }
      }
      MoveTo(out, r, c);
      SetStyle(out, style);
      out += GlyphUtf8(v.cells[i]);
      col_ = c + 1 < kScreenColumns ? c + 1 : -1;  // autowrap is off; be safe at the edge
    }
  }
}

void Renderer::Render(const VideoState& v, std::string& out) {
  std::string body;
  const bool full = !valid_ || v.mode != shownMode_;
  if (full) {
    body += "\x1b[0m\x1b[2J";
    styleKnown_ = false;
    row_ = col_ = -1;
    cursorVisible_ = -1;
    cursorStyle_ = -1;
  }
  const bool wantCursor = IsTextMode(v.mode) && !CursorShapeHidden(v.cursorFirst) && v.cursorRow >= 0 &&
                          v.cursorRow < kScreenRows && v.cursorCol >= 0 && v.cursorCol < kScreenColumns;
  std::string cells;
  if (full || std::memcmp(shown_.data(), v.cells.data(), shown_.size()) != 0) {
    // The cursor's row last: the move to the cursor's place is then short.
    DrawCells(v, full, wantCursor ? v.cursorRow : kScreenRows - 1, cells);
  }
  const bool large = full || cells.size() > kSmallFrame;
  if (large && cursorVisible_ != 0) {
    body += "\x1b[?25l";  // no cursor jumping about while the terminal shows a frame in pieces
    cursorVisible_ = 0;
  }
  body += cells;
  if (wantCursor) {
    const int style = static_cast<int>(CursorStyleFor(v.mode, v.cursorFirst, v.cursorLast));
    if (style != cursorStyle_) {
      body += "\x1b[";
      AppendNumber(body, style);
      body += " q";
      cursorStyle_ = style;
    }
    MoveTo(body, v.cursorRow, v.cursorCol);
    if (cursorVisible_ != 1) {
      body += "\x1b[?25h";
      cursorVisible_ = 1;
    }
  } else if (cursorVisible_ != 0) {
    body += "\x1b[?25l";
    cursorVisible_ = 0;
  }
  if (!body.empty()) {
    const bool wrap = options_.synchronized && large;
    if (wrap) out += "\x1b[?2026h";
    out += body;
    if (wrap) out += "\x1b[?2026l";
  }
  shown_ = v.cells;
  shownMode_ = v.mode;
  valid_ = true;
}

}  // namespace kurvan::platform
