// The real terminal behind the console: raw mode, the alternate screen, the cell buffer
// rendered as UTF-8 with colours (render.h), terminal input decoded into BIOS key codes
// (keydecoder.h). Restores the terminal exactly on Shutdown, and hands it back for a
// shell between Suspend and Resume.
//
// Cursor shapes: CursorNormal shows as a steady underline (CSI 4 q), CursorInsert as a
// steady bar (CSI 6 q), CursorBlock as a steady block (CSI 2 q); see CursorStyleFor.
// Settings: KURVAN_ESC_DELAY (milliseconds a lone ESC waits for the rest of a sequence,
// default 30); COLORTERM=truecolor|24bit selects 24-bit colours with the EGA palette.
//
// In a graphics mode the visible page of the adapter's memory is shown instead of the
// cells (graphics_presenter.h); the first time, the terminal is asked how. Leaving
// graphics erases the picture and repaints the text screen in full.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <termios.h>

#include "platform/console.h"
#include "platform/graphics_presenter.h"
#include "platform/keydecoder.h"
#include "platform/render.h"

namespace kurvan::platform {

// Writes to a file descriptor: all bytes, across short writes and interrupted calls. A
// terminal that is gone (EIO, EPIPE, ...) makes it fail for good and asks the program to
// end as on a hang-up (RequestTermination(SIGHUP)); it never loops or throws.
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool Write(std::string_view bytes) override;
  bool Broken() const { return broken_; }

 private:
  int fd_;
  bool broken_ = false;
};

class TerminalConsole final : public Console {
 public:
  // Standard input and output, settings from the environment.
  TerminalConsole();
  // Input from inFd; output to outFd, or to `sink` when given (tests; not owned).
  TerminalConsole(int inFd, int outFd, OutputSink* sink = nullptr);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Takes the terminal: raw mode, alternate screen, keyboard modes; signal handlers for
  // SIGWINCH, SIGTSTP and SIGCONT. Never fails: without a terminal (a pipe, /dev/null)
  // the modes are simply not set.
  void Start();
  bool Started() const { return started_; }

  void Present(const VideoState& video) override;
  bool ReadKey(KeyCode& key, int timeoutMs) override;
  void Bell() override;
  void Suspend() override;
  void Resume() override;
  void Shutdown() override;

  // The terminal size as last measured (80x25 when it cannot be measured).
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Measures the size again and repaints when it changed (the SIGWINCH path; tests).
  void CheckResize();
  // Bytes written so far (tests, benchmarks).
  std::size_t BytesWritten() const { return bytesWritten_; }
  void set_escape_delay_ms(int ms) { escapeDelayMs_ = ms; }

  // Sends `request` (e.g. "CSI 14t CSI c") and returns the control sequences and
  // strings the terminal sends back, up to and including the first one for which
  // `last` holds, or what came within timeoutMs. Keys typed meanwhile stay for ReadKey.
  // For the graphics presenter's terminal queries.
  std::string Query(std::string_view request, const std::function<bool(std::string_view)>& last,
                    int timeoutMs);

  // How graphics is shown: decided on the first picture by the setting KURVAN_GRAPHICS
  // or by asking the terminal (kNone until then).
  GraphicsProtocol graphicsProtocol() const { return presenter_ ? presenter_->protocol() : GraphicsProtocol::kNone; }
  // How long the terminal may take to answer the graphics questions.
  static constexpr int kProbeWaitMs = 500;

  // The notice shown instead of the screen while the terminal is smaller than 80x25.
  static std::string SmallWindowNotice(int columns, int rows);

 private:
  using Clock = std::chrono::steady_clock;
  bool Write(std::string_view bytes);
  void TakeTerminal();
  void ReleaseTerminal();
  void MeasureSize();
  void HandleSignals();
  bool Fill();
  void ShowPicture();
  void MeasureCell(int& width, int& height);

  int inFd_, outFd_;
  std::unique_ptr<FdSink> fdSink_;
  OutputSink* sink_;
  int ttyFd_ = -1;  // where termios is set
  termios saved_{};
  bool haveSaved_ = false;
  bool started_ = false, suspended_ = false, inputClosed_ = false;
  Renderer renderer_;
  KeyDecoder decoder_;
  Clock::time_point lastInput_{};
  // A look at the keyboard (timeout 0) that found nothing answers the looks of the next
  // millisecond (up to a tick of the system's coarse clock, which costs next to nothing
  // to read) without asking the system again: a loop that looks after every line of a
  // listing would otherwise spend most of its time there, and nobody types faster.
  long long quietUntilNs_ = 0;
  int escapeDelayMs_ = 30;
  int columns_ = 80, rows_ = 25;
  bool noticeShown_ = false;
  bool graphics_ = false;
  const VideoState* lastVideo_ = nullptr;
  std::unique_ptr<GraphicsPresenter> presenter_;
  TerminalGraphics terminalGraphics_;
  std::size_t bytesWritten_ = 0;
  std::string frame_;
};

}  // namespace kurvan::platform
