/*
 * Drives a text terminal as the program's screen and keyboard. Start saves the terminal's
 * settings, installs the signal handlers and takes the terminal; Suspend and Resume lend it out in
 * between, and Shutdown gives it back. Present turns the video state into bytes, through the
 * renderer for text modes or the presenter for graphics, and Write passes them to the sink. Input
 * goes from read through decoder_ to ReadKey, while Query borrows the same stream for terminal
 * replies. The resize and continue handlers only set flags, which HandleSignals acts on at the
 * next Present, ReadKey or Bell.
 */
#include "platform/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/exitchain.h"
#include "platform/settings.h"
#include "platform/timer.h"

namespace kurvan::platform {

namespace {

// Signal state shared with the handlers. Only one console owns the terminal at a time.
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_active = 0;  // the terminal is taken (raw, alternate screen)
// Copies of the console's descriptors and settings, because a signal handler has no object to ask.
// g_outFd stays -1 when output goes to a caller's sink, so OnStop then writes nothing.
int g_ttyFd = -1, g_outFd = -1;
termios g_savedTermios{};
bool g_haveSavedTermios = false;
struct sigaction g_oldWinch {}, g_oldTstp {}, g_oldCont {};
struct sigaction g_ourTstp {};
int g_handlersOwners = 0;

extern "C" void OnResize(int) { g_resized = 1; }
extern "C" void OnContinue(int) { g_continued = 1; }

// Stop (kill -TSTP): give the terminal back as it was, stop, and take it again later.
extern "C" void OnStop(int) {
  // The handler may interrupt code between a failed call and its look at errno, so the value is
  // put back at the end.
  const int savedErrno = errno;
  if (g_active) {
    if (g_outFd >= 0) {
      ssize_t ignored = ::write(g_outFd, kLeaveSequence.data(), kLeaveSequence.size());
      (void)ignored;
    }
    if (g_haveSavedTermios) tcsetattr(g_ttyFd, TCSANOW, &g_savedTermios);
  }
  // SIGTSTP is blocked while its own handler runs, so it needs both the default action and
  // unblocking before raise can stop the process here. What follows raise runs only after the
  // process is continued.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued: the next key wait or flush takes the terminal again.
  sigaction(SIGTSTP, &g_ourTstp, nullptr);
  g_continued = 1;
  errno = savedErrno;
}

void InstallHandlers() {
  // Only the first owner saves the previous handlers. A second pass would save our own as the old
  // ones, and RemoveHandlers could not put the originals back.
  if (g_handlersOwners++ > 0) return;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a resize wakes a key wait
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, &g_oldWinch);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, &g_oldCont);
  g_ourTstp = sa;
  g_ourTstp.sa_handler = OnStop;
  sigaction(SIGTSTP, &g_ourTstp, &g_oldTstp);
}

void RemoveHandlers() {
  if (g_handlersOwners == 0 || --g_handlersOwners > 0) return;
  sigaction(SIGWINCH, &g_oldWinch, nullptr);
  sigaction(SIGCONT, &g_oldCont, nullptr);
  sigaction(SIGTSTP, &g_oldTstp, nullptr);
}

bool TruecolorFromEnvironment() {
  const char* c = std::getenv("COLORTERM");
  if (!c) return false;
  std::string_view v(c);
  return v == "truecolor" || v == "24bit";
}

// Width of a UTF-8 text in columns (every code point one column).
int TextColumns(std::string_view s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "80 ×" is five bytes but
  // four columns.
  return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Splits a text into lines of at most `width` columns at blanks (hard splits of words
// that are longer than a line).
std::vector<std::string> Wrap(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    std::string word(text.substr(i, j - i));
    i = j;
    if (word.empty()) break;
    // The extra 1 is the blank before the word. At width 10, "Das" and "Fenster" need 3 + 1 + 7 =
    // 11 columns, so "Fenster" starts a new line.
    int need = TextColumns(line) + (line.empty() ? 0 : 1) + TextColumns(word);
    if (need <= width) {
      if (!line.empty()) line.push_back(' ');
      line += word;
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    // Each cut takes width characters with their continuation bytes, so no character is split: 9
    // columns at width 4 give two full lines and leave 1 column in word. Width must be at least 1,
    // or nothing would be cut and the loop would not end.
    while (TextColumns(word) > width) {
      std::size_t cut = 0;
      for (int n = 0; n < width; ++n) {
        ++cut;
        while (cut < word.size() && (word[cut] & 0xC0) == 0x80) ++cut;
      }
      lines.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    line = std::move(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

// Loops because write may take only part of the bytes. When the device has no room, poll waits up
// to a second at a time; the fifth wait without success gives up this frame but leaves broken_
// unset, so later frames are still tried. Once broken_ is set, every further call fails at once.
bool FdSink::Write(std::string_view bytes) {
  if (broken_) return false;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  int interrupts = 0, stalls = 0;
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR && ++interrupts < 1000) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pfd{fd_, POLLOUT, 0};
      if (poll(&pfd, 1, 1000) <= 0 && ++stalls >= 5) return false;  // stuck: drop the frame
      continue;
    }
    // EIO, EPIPE, ENXIO, EBADF, or nothing written: the terminal is gone.
    broken_ = true;
    RequestTermination(SIGHUP);
    return false;
  }
  return true;
}

TerminalConsole::TerminalConsole() : TerminalConsole(STDIN_FILENO, STDOUT_FILENO) {}

TerminalConsole::TerminalConsole(int inFd, int outFd, OutputSink* sink)
    : inFd_(inFd), outFd_(outFd), renderer_(RenderOptions{TruecolorFromEnvironment(), true}) {
  // A sink passed in stays the caller's and must outlive the console's use of it; otherwise the
  // console owns an FdSink.
  if (sink) {
    sink_ = sink;
  } else {
    fdSink_ = std::make_unique<FdSink>(outFd);
    sink_ = fdSink_.get();
  }
  // Capped before the cast, so a huge setting still fits an int: 9000 becomes 5000 ms.
  escapeDelayMs_ = static_cast<int>(std::min<std::size_t>(SettingNumber("KURVAN_ESC_DELAY", 30), 5000));
}

TerminalConsole::~TerminalConsole() { Shutdown(); }

bool TerminalConsole::Write(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (fdSink_ && fdSink_->Broken()) return false;  // the terminal is gone: nothing to draw on
  if (!sink_->Write(bytes)) {
    // Part of the frame may have reached the terminal, so what it shows is unknown and the next
    // frame must repaint everything.
    renderer_.Invalidate();
    return false;
  }
  bytesWritten_ += bytes.size();
  return true;
}

void TerminalConsole::Start() {
  if (started_) return;
  // Input is preferred, then output. With neither a terminal, ttyFd_ is -1 and haveSaved_ false,
  // which skips the mode changes later.
  ttyFd_ = isatty(inFd_) ? inFd_ : (outFd_ >= 0 && isatty(outFd_)) ? outFd_ : -1;
  haveSaved_ = ttyFd_ >= 0 && tcgetattr(ttyFd_, &saved_) == 0;
  // The globals are filled before InstallHandlers, since a stop signal may run OnStop as soon as
  // it is installed.
  g_ttyFd = ttyFd_;
  g_outFd = fdSink_ ? outFd_ : -1;
  g_savedTermios = saved_;
  g_haveSavedTermios = haveSaved_;
  InstallHandlers();
  started_ = true;
  suspended_ = false;
  TakeTerminal();
}

void TerminalConsole::TakeTerminal() {
  if (haveSaved_) {
    // Starts from saved_, not the current mode, so taking the terminal again after a stop or a
    // shell gives the same result. Without ISIG, Ctrl+C and Ctrl+Z arrive as bytes instead of
    // signals; without ICRNL, Enter (13) stays distinct from Ctrl+J (10).
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(ttyFd_, TCSANOW, &raw);
  }
  // Set before the enter sequence goes out, so that a stop in the middle of it still restores the
  // terminal.
  g_active = 1;
  Write(kEnterSequence);
  renderer_.Invalidate();
  if (presenter_) presenter_->Invalidate();
  noticeShown_ = false;
  MeasureSize();
}

void TerminalConsole::ReleaseTerminal() {
  g_active = 0;
  Write(kLeaveSequence);
  if (haveSaved_) tcsetattr(ttyFd_, TCSANOW, &saved_);
  renderer_.Invalidate();
}

void TerminalConsole::MeasureSize() {
  winsize ws{};
  int fd = (outFd_ >= 0 && isatty(outFd_)) ? outFd_ : ttyFd_;
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    columns_ = ws.ws_col;
    rows_ = ws.ws_row;
  } else {
    // With no size to go by, the full screen is assumed, so output to something other than a
    // terminal gets the frame and not the small-window notice.
    columns_ = kScreenColumns;
    rows_ = kScreenRows;
  }
}

void TerminalConsole::CheckResize() {
  MeasureSize();
  // Terminals reflow or clear on a resize: draw everything again.
  renderer_.Invalidate();
  if (presenter_) presenter_->Invalidate();
  noticeShown_ = false;
}

void TerminalConsole::HandleSignals() {
  if (!started_) return;
  // Each flag is cleared before the work, so a signal arriving meanwhile sets it again and is not
  // lost. While suspended, nothing is taken back here; Resume does that.
  if (g_continued) {
    g_continued = 0;
    if (!suspended_) TakeTerminal();
  }
  if (g_resized) {
    g_resized = 0;
    CheckResize();
  }
}

std::string TerminalConsole::SmallWindowNotice(int columns, int rows) {
  const int width = std::max(columns, 1);
  std::vector<std::string> lines = Wrap("Das Fenster ist zu klein: KURVAN braucht 80 × 25 Zeichen.", width);
  for (auto& l : Wrap("Jetzt sind es " + std::to_string(columns) + " × " + std::to_string(rows) + ".", width))
    lines.push_back(std::move(l));
  std::string out = "\x1b[?2026h\x1b[0m\x1b[2J\x1b[?25l";
  const int count = std::min(static_cast<int>(lines.size()), std::max(rows, 1));
  // Centres the block; the + 1 below is there because terminal positions start at 1. In a 40 × 10
  // window the notice wraps to three lines: top is (10 - 3) / 2 = 3, so they stand on rows 4 to 6.
  const int top = std::max(0, (rows - count) / 2);
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const int left = std::max(0, (width - TextColumns(line)) / 2);
    out += "\x1b[" + std::to_string(top + i + 1) + ";" + std::to_string(left + 1) + "H" + line;
  }
  out += "\x1b[?2026l";
  return out;
}

void TerminalConsole::Present(const VideoState& video) {
  HandleSignals();
  if (!started_ || suspended_ || (fdSink_ && fdSink_->Broken())) return;
  // Only the address is kept, so the video state must still exist when Resume draws from it.
  lastVideo_ = &video;
  if (!IsTextMode(video.mode)) {
    graphics_ = true;
    ShowPicture();
    return;
  }
  // Back from graphics to text: the picture is erased first, and the renderer must then draw every
  // cell because its last frame is no longer on the screen.
  if (graphics_) {
    graphics_ = false;
    frame_.clear();
    if (presenter_) presenter_->Erase(frame_);
    Write(frame_);
    renderer_.Invalidate();
  }
  if (columns_ < kScreenColumns || rows_ < kScreenRows) {
    // Not repeated with each frame; a resize or taking the terminal again clears noticeShown_. The
    // notice wipes the screen, hence the full repaint afterwards.
    if (!noticeShown_) {
      Write(SmallWindowNotice(columns_, rows_));
      noticeShown_ = true;
      renderer_.Invalidate();
    }
    return;
  }
  noticeShown_ = false;
  frame_.clear();
  renderer_.Render(video, frame_);
  Write(frame_);
}

void TerminalConsole::MeasureCell(int& width, int& height) {
  winsize ws{};
  int fd = (outFd_ >= 0 && isatty(outFd_)) ? outFd_ : ttyFd_;
  if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_col > 0 &&
      ws.ws_row > 0) {
    // Whole pixels per cell: 1280 pixels over 80 columns give 16. Without pixel sizes from the
    // system, the values in terminalGraphics_ are used.
    width = ws.ws_xpixel / ws.ws_col;
    height = ws.ws_ypixel / ws.ws_row;
    return;
  }
  width = terminalGraphics_.cellWidth;
  height = terminalGraphics_.cellHeight;
}

void TerminalConsole::ShowPicture() {
  if (!presenter_) {
    std::optional<GraphicsProtocol> chosen = ProtocolFromSetting();
    if (!chosen || *chosen != GraphicsProtocol::kSymbols) {
      // Asked even when the protocol is set: the cell size may come only from here.
      terminalGraphics_ = ParseGraphicsReplies(Query(kGraphicsProbe, IsPrimaryAttributes, kProbeWaitMs), columns_, rows_);
    }
    presenter_ = std::make_unique<GraphicsPresenter>(chosen ? *chosen : ChooseProtocol(terminalGraphics_),
                                                     renderer_.options().truecolor);
  }
  int cellWidth = 0, cellHeight = 0;
  MeasureCell(cellWidth, cellHeight);
  frame_.clear();
  presenter_->Show(GraphicsMemory(), columns_, rows_, cellWidth, cellHeight, frame_);
  Write(frame_);
}

bool TerminalConsole::Fill() {
  char buf[4096];
  ssize_t n = ::read(inFd_, buf, sizeof buf);
  if (n > 0) {
    decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    lastInput_ = Clock::now();
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  // End of input, or EIO after a hang-up: no key will come any more.
  inputClosed_ = true;
  return false;
}

// A negative timeout waits without a time limit, 0 only looks. False does not prove that the time
// ran out: a signal, a pending termination or closed input also ends the call.
bool TerminalConsole::ReadKey(KeyCode& key, int timeoutMs) {
  HandleSignals();
  if (decoder_.Next(key, false)) return true;
  // After a look that found nothing, further looks within 1 ms (1,000,000 ns) return without
  // calling poll, which keeps tight polling loops cheap. Pending bytes or a termination request
  // bypass this.
  if (timeoutMs == 0 && !decoder_.HasPending() && PendingTerminationSignal() == 0 && CoarseClockNs() < quietUntilNs_)
    return false;
  const auto start = Clock::now();
  const auto escapeDelay = std::chrono::milliseconds(escapeDelayMs_);
  auto msUntil = [](Clock::time_point t) {
    // Rounded up, because 0.4 ms cut to 0 would make poll return at once and the loop spin until
    // the time came.
    auto d = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(d, 0, 250));  // waits in slices
  };
  for (;;) {
    if (PendingTerminationSignal() != 0) return false;
    // An unfinished sequence whose bytes stopped coming is complete as it is (lone ESC).
    if (decoder_.HasPending() && (inputClosed_ || Clock::now() >= lastInput_ + escapeDelay)) {
      if (decoder_.Next(key, true)) return true;
      continue;
    }
    if (inputClosed_) {
      // Every key that came is delivered; a real wait for one more ends the program as
      // a hang-up does (looking with timeout 0 does not, so queued keys are still used).
      if (timeoutMs != 0) RequestTermination(SIGHUP);
      return false;
    }
    const bool timed = timeoutMs >= 0;
    const auto deadline = start + std::chrono::milliseconds(timed ? timeoutMs : 0);
    int wait = timed ? msUntil(deadline) : 250;
    // Wakes for whichever comes first. With a timeout of 500 ms, a lone ESC just read and a delay
    // of 30 ms, poll waits at most 30 ms, not 250.
    if (decoder_.HasPending()) wait = std::min(wait, msUntil(lastInput_ + escapeDelay));
    pollfd pfd{inFd_, POLLIN, 0};
    int r = poll(&pfd, 1, wait);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) return false;  // a signal: the caller looks at it
      inputClosed_ = true;
      continue;
    }
    if (r > 0) {
      if (pfd.revents & POLLNVAL)
        inputClosed_ = true;
      else
        Fill();
      if (decoder_.Next(key, false)) return true;
      continue;
    }
    // Nothing came in this slice.
    if (timed && Clock::now() >= deadline) {
      // The escape delay can run out together with the deadline; one more pass then delivers the
      // key instead of reporting a timeout.
      if (decoder_.HasPending() && Clock::now() >= lastInput_ + escapeDelay) continue;
      if (timeoutMs == 0) quietUntilNs_ = CoarseClockNs() + 1'000'000;
      return false;
    }
  }
}

// Collects replies until last accepts one, the time is up, termination is pending or input closes,
// and returns what came so far. Keys typed meanwhile go to decoder_ in their order, so a later
// ReadKey still delivers them.
std::string TerminalConsole::Query(std::string_view request, const std::function<bool(std::string_view)>& last,
                                   int timeoutMs) {
  std::string replies;
  if (!started_ || suspended_ || inputClosed_ || !Write(request)) return replies;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::string in;
  auto toKeys = [&](std::string_view bytes) {
    if (bytes.empty()) return;
    decoder_.Feed(bytes);
    lastInput_ = Clock::now();
  };
  for (;;) {
    // Sort what came: sequences that are not keys are replies, the rest is typing.
    while (!in.empty()) {
      if (in[0] != '\x1b') {
        std::size_t esc = in.find('\x1b');
        if (esc == std::string::npos) esc = in.size();
        toKeys(std::string_view(in).substr(0, esc));
        in.erase(0, esc);
        continue;
      }
      KeyStep step = DecodeKey(in, false);
      // An incomplete sequence stays at the front of in until the next read appends more.
      if (step.kind == KeyStep::kNeedMore) break;
      const std::string_view seq = std::string_view(in).substr(0, step.length);
      if (step.kind == KeyStep::kKey) {
        toKeys(seq);
      } else {
        replies += seq;
        if (last(seq)) {
          // Bytes read behind the final reply are handed on as typing, or they would be lost with
          // the local buffer.
          toKeys(std::string_view(in).substr(step.length));
          return replies;
        }
      }
      in.erase(0, step.length);
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || PendingTerminationSignal() != 0) break;
    pollfd pfd{inFd_, POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 250)));
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(inFd_, buf, sizeof buf);
    if (n > 0) {
      in.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      inputClosed_ = true;
      break;
    }
  }
  toKeys(in);  // an unfinished rest: the key decoder drops it if it stays unfinished
  return replies;
}

void TerminalConsole::Bell() {
  HandleSignals();
  if (started_ && !suspended_) Write("\a");
}

void TerminalConsole::Suspend() {
  if (!started_ || suspended_) return;
  ReleaseTerminal();
  suspended_ = true;
}

void TerminalConsole::Resume() {
  if (!started_ || !suspended_) return;
  // Must be cleared before Present, which draws nothing while suspended.
  suspended_ = false;
  TakeTerminal();
  if (lastVideo_) Present(*lastVideo_);
}

void TerminalConsole::Shutdown() {
  if (!started_) return;
  // After Suspend the terminal has already been given back, so the leave sequence is not sent
  // again. A second call, as from the destructor, ends at the started_ check.
  if (!suspended_) ReleaseTerminal();
  RemoveHandlers();
  g_active = 0;
  started_ = false;
  suspended_ = false;
}

}  // namespace kurvan::platform
