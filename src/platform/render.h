// The 80x25 cell buffer as terminal output: code page 437 glyphs as UTF-8, attributes as
// SGR, only what changed since the last frame, the cursor where and as the video state
// says. Pure: it appends bytes to a string; the terminal console writes them (one write
// per frame), and tests feed them to a terminal emulator.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video.h"

namespace kurvan::platform {

// Where output bytes go: a file descriptor in production, a string in tests.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all bytes; false when the device is gone (the caller stops writing).
  virtual bool Write(std::string_view bytes) = 0;
};

class StringSink final : public OutputSink {
 public:
  bool Write(std::string_view bytes) override {
    data.append(bytes);
    ++writes;
    return true;
  }
  std::string data;
  int writes = 0;
};

// The terminal cursor styles (DECSCUSR) the DOS cursor shapes are shown with:
// CursorNormal (two scan lines at the bottom) a steady underline, CursorInsert (three
// or four lines) a steady bar, CursorBlock and any shape of half a cell or more a steady
// block.
enum class CursorStyle : std::uint8_t { kBlock = 2, kUnderline = 4, kBar = 6 };
CursorStyle CursorStyleFor(std::uint8_t mode, std::uint8_t firstLine, std::uint8_t lastLine);
// Whether the BIOS cursor shape hides the cursor (bit 5 of the first line).
inline bool CursorShapeHidden(std::uint8_t firstLine) { return (firstLine & 0x20) != 0; }

struct RenderOptions {
  bool truecolor = false;  // 24-bit SGR with the EGA palette (COLORTERM=truecolor|24bit)
  bool synchronized = true;  // wrap each large frame in CSI ?2026h / CSI ?2026l
};

class Renderer {
 public:
  explicit Renderer(RenderOptions options = {}) : options_(options) {}

  // Appends the bytes that turn the last frame into this one; appends nothing when
  // nothing changed. The first frame, and the first after Invalidate, clears the
  // terminal and draws every cell.
  void Render(const VideoState& video, std::string& out);
  // The terminal's content, cursor and colours are unknown (start, resize, shell,
  // a failed write): the next frame repaints everything.
  void Invalidate() { valid_ = false; }
  bool Valid() const { return valid_; }

  const RenderOptions& options() const { return options_; }
  void set_truecolor(bool on) {
    options_.truecolor = on;
    valid_ = false;
  }

  // How a cell attribute looks on the terminal.
  struct Style {
    std::uint8_t fg = 7, bg = 0;  // DOS colour numbers: fg 0-15, bg 0-7
    bool blink = false, underline = false;
    bool operator==(const Style&) const = default;
  };
  // The look of an attribute byte in a video mode (mode 7: the monochrome display's
  // normal, bright, underlined and inverse video).
  static Style StyleOf(std::uint8_t attr, std::uint8_t mode);

 private:
  // Appends the cells that differ from the shown frame (every cell when full), row by
  // row, ending with lastRow.
  void DrawCells(const VideoState& video, bool full, int lastRow, std::string& out);
  void MoveTo(std::string& out, int row, int col);
  void SetStyle(std::string& out, const Style& style);

  RenderOptions options_;
  bool valid_ = false;
  std::array<std::uint8_t, kScreenCells * 2> shown_{};
  std::uint8_t shownMode_ = 3;
  // What the terminal is known to be in; -1 unknown.
  int row_ = -1, col_ = -1;
  bool styleKnown_ = false;
  Style style_;
  int cursorVisible_ = -1;  // 0 hidden, 1 shown
  int cursorStyle_ = -1;
};

// Sequences the console writes around a session. Meta-sends-escape is a setting the user
// may have chosen: the terminal saves it before the session switches it on and puts it
// back afterwards (XTSAVE, XTRESTORE) instead of switching it off.
inline constexpr std::string_view kEnterSequence =
    "\x1b[?1049h"   // alternate screen
    "\x1b[?25l"     // cursor hidden
    "\x1b[?7l"      // autowrap off
    "\x1b[>4;1m"    // xterm modifyOtherKeys 1
    "\x1b[?1036s"   // meta sends escape: the user's setting saved,
    "\x1b[?1036h"   // then on
    "\x1b[>1u";     // kitty keyboard protocol: disambiguate
inline constexpr std::string_view kLeaveSequence =
    "\x1b[<u"       // kitty keyboard protocol off
    "\x1b[>4m"      // modifyOtherKeys back to the default
    "\x1b[?1036r"   // meta sends escape: the user's setting back
    "\x1b[0m"       // colours back to the default
    "\x1b[0 q"      // the user's cursor style
    "\x1b[?7h"      // autowrap on
    "\x1b[?25h"     // cursor visible
    "\x1b[?1049l";  // main screen

}  // namespace kurvan::platform
