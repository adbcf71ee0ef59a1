// The terminal console on a pseudo terminal: modes, frames, keys, resize, shell hand-over,
// a terminal that goes away, and signals that end a key wait.
#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/exitchain.h"
#include "platform/video.h"
#include "pty.h"
#include "vterm_screen.h"

namespace kurvan::testing {
namespace {

using platform::KeyCode;
using platform::TerminalConsole;
using platform::VideoState;
using Clock = std::chrono::steady_clock;

// Each test runs a real TerminalConsole on the slave side of a pseudo terminal, types into the
// master side and checks the bytes that come back. Start takes the terminal, Present and ReadKey
// work on it, and Shutdown puts the old modes back. Output bytes are compared either literally or
// by feeding them to an emulator whose cells must match the VideoState. pty.Output() hands over
// what has arrived and empties it, so a test calls it once to drop old bytes before it looks at
// new ones. The pending termination signal is shared by the whole process and is cleared around
// each fixture test.
VideoState Screen() {
  VideoState v;
  for (int i = 0; i < platform::kScreenCells; ++i) {
    // 80 is not a multiple of 26, so each row starts two letters after the one above (A, C, E and
    // so on) and a row drawn in the wrong place shows up. Cells hold only ASCII letters, which
    // lets a test compare them directly with UTF-8 text.
    v.cells[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>('A' + i % 26);
    // The attribute depends on the row alone: cells 0 to 79 get 0x17, row 1 gets 0x18, row 2 gets
    // 0x19 and row 3 0x17 again, so neighbouring rows differ in foreground while the background
    // stays 1.
    v.cells[static_cast<std::size_t>(i) * 2 + 1] = static_cast<std::uint8_t>(0x17 + (i / 80) % 3);
  }
  v.cursorFirst = 0x20;
  return v;
}

// Compares the four flag words and the two read-control entries VMIN and VTIME. Line speeds and
// the other control characters are left out.
bool SameTermios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

class TerminalTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running. COLORTERM is removed so
  // that the colour setting of the surrounding shell does not reach the console; CompareCells
  // accepts indexed colours only.
  void SetUp() override {
    if (!pty.ok()) GTEST_SKIP() << "no pseudo terminals here";
    unsetenv("COLORTERM");
    platform::RequestTermination(0);
  }
  // Several tests leave SIGHUP or SIGTERM pending on purpose; without this the next one would
  // start with it.
  void TearDown() override { platform::RequestTermination(0); }
  Pty pty;
};

TEST_F(TerminalTest, StartTakesTheTerminalAndShutdownRestoresIt) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  termios t{};
  tcgetattr(pty.slave(), &t);
  // With ISIG off Ctrl-C arrives as a byte instead of a signal, and with ICANON off keys arrive
  // without waiting for Return.
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // ICRNL off keeps Return (CR) distinct from line feed, and IXON off lets Ctrl-S and Ctrl-Q
  // through as keys.
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  std::string out = pty.Output();
  // The exact comparison ties the output to the constant; the loop below then checks that the
  // constant still holds each mode switch the program relies on.
  EXPECT_EQ(out, platform::kEnterSequence);
  for (std::string_view seq : {"\x1b[?1049h", "\x1b[?25l", "\x1b[?7l", "\x1b[>4;1m", "\x1b[?1036s\x1b[?1036h", "\x1b[>1u"})
    EXPECT_NE(out.find(seq), std::string::npos) << seq.substr(1);

  console.Shutdown();
  tcgetattr(pty.slave(), &t);
  // The comparison is with the modes the pty had before the console existed, not with some default
  // set.
  EXPECT_TRUE(SameTermios(t, pty.original()));
  out = pty.Output();
  EXPECT_EQ(out, platform::kLeaveSequence);
  for (std::string_view seq : {"\x1b[<u", "\x1b[>4m", "\x1b[?1036r", "\x1b[?25h", "\x1b[?7h", "\x1b[?1049l"})
    EXPECT_NE(out.find(seq), std::string::npos) << seq.substr(1);
  console.Shutdown();  // twice is harmless
  EXPECT_EQ(pty.Output(), "");
}

TEST_F(TerminalTest, PresentDrawsTheCellsWithOneWritePerFrame) {
  platform::StringSink sink;
  // With a sink the output descriptor is -1, so frames can be counted and kept without going
  // through the pty.
  TerminalConsole console(pty.slave(), -1, &sink);
  console.Start();
  VideoState v = Screen();
  // Only the counter is reset, so that the frame alone is counted. Anything Start put into
  // sink.data stays there and is fed to the emulator as well.
  sink.writes = 0;
  console.Present(v);
  EXPECT_EQ(sink.writes, 1);
  VTermEmulator term;
  term.Feed(sink.data);
  EXPECT_EQ(CompareCells(term, v), "");
  const std::size_t before = sink.data.size();
  console.Present(v);
  EXPECT_EQ(sink.data.size(), before) << "an unchanged screen writes nothing";
  EXPECT_EQ(sink.writes, 1);
  console.Shutdown();
}

TEST_F(TerminalTest, FramesReachThePty) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  VideoState v = Screen();
  console.Present(v);
  VTermEmulator term;
  term.Feed(pty.Output());
  EXPECT_EQ(CompareCells(term, v), "");
  console.Shutdown();
}

TEST_F(TerminalTest, ReadKeyDecodesWhatIsTyped) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  pty.Output();
  KeyCode k = 0;
  EXPECT_FALSE(console.ReadKey(k, 0)) << "nothing typed: just looks";
  // Four keys in one write: a plain letter, cursor up, the two UTF-8 bytes of ö, and Ctrl with
  // Return in the form ESC [ 27 ; modifier ; code ~, where modifier 5 is Ctrl and code 13 is
  // Return.
  pty.Type("a\x1b[A\xc3\xb6\x1b[27;5;13~");
  // Only this first read may wait for the bytes to arrive. The following ones pass 0, so their
  // keys must be available at once.
  ASSERT_TRUE(console.ReadKey(k, 1000));
  // A key code has the PC scan code in the high byte and the character in the low byte: 0x1E is
  // the A key and 0x61 is 'a'. Cursor up has no character and gives 0x4800.
  EXPECT_EQ(k, 0x1E61);
  ASSERT_TRUE(console.ReadKey(k, 0));
  EXPECT_EQ(k, 0x4800);
  ASSERT_TRUE(console.ReadKey(k, 0));
  // The low byte is the CP437 code of ö, 0x94, not its Unicode value 0xF6.
  EXPECT_EQ(k, 0x2794);
  ASSERT_TRUE(console.ReadKey(k, 0));
  EXPECT_EQ(k, 0x1C0A);
  EXPECT_FALSE(console.ReadKey(k, 0));
  // A wait without keys ends after its time.
  auto t0 = Clock::now();
  EXPECT_FALSE(console.ReadKey(k, 60));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  // The limit is a little under the 60 ms asked for, which leaves room for rounding in the wait
  // and in the conversion to whole milliseconds.
  EXPECT_GE(ms, 55);
  EXPECT_LT(ms, 1000);
  console.Shutdown();
}

TEST_F(TerminalTest, LoneEscapeComesAfterTheEscapeDelay) {
  // A delay far wider than the default, so that a busy machine cannot let it run out
  // between typing and looking.
  constexpr int kDelayMs = 500;
  setenv("KURVAN_ESC_DELAY", std::to_string(kDelayMs).c_str(), 1);
  TerminalConsole console(pty.slave(), pty.slave());
  // The variable is gone again before Start, so the constructor has to be the place that reads it.
  // Removing it here also keeps the long delay out of later tests.
  unsetenv("KURVAN_ESC_DELAY");
  console.Start();
  KeyCode k = 0;
  pty.Type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto t0 = Clock::now();
  EXPECT_FALSE(console.ReadKey(k, 0)) << "a lone ESC may still become a sequence";
  ASSERT_TRUE(console.ReadKey(k, 5000));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_EQ(k, 0x011B);
  // The delay has to count from the moment ReadKey first sees the ESC. Counted from the typing, at
  // least 5 ms before t0, the wait could end after about 495 ms.
  EXPECT_GE(ms, kDelayMs);
  // A sequence split over two writes inside the delay stays one key.
  pty.Type("\x1b[1;");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(console.ReadKey(k, 0));
  pty.Type("5C");
  ASSERT_TRUE(console.ReadKey(k, 5000));
  // ESC [ 1 ; 5 C is cursor right with modifier 5, Ctrl. Had the first half been given up as a
  // lone Esc, 0x011B would come here instead.
  EXPECT_EQ(k, 0x7400);
  // Esc pressed twice quickly: two keys.
  pty.Type("\x1b\x1b");
  ASSERT_TRUE(console.ReadKey(k, 5000));
  EXPECT_EQ(k, 0x011B);
  ASSERT_TRUE(console.ReadKey(k, 5000));
  EXPECT_EQ(k, 0x011B);
  console.Shutdown();
}

TEST_F(TerminalTest, SmallWindowShowsANoticeAndRepaintsWhenItGrows) {
  // SetSize takes rows first, while the notice names the window as columns × rows, hence "60 × 20"
  // below.
  pty.SetSize(20, 60);
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  EXPECT_EQ(console.Columns(), 60);
  EXPECT_EQ(console.Rows(), 20);
  VideoState v = Screen();
  console.Present(v);
  VTermEmulator small(20, 60);
  small.Feed(pty.Output());
  std::string all;
  for (int r = 0; r < 20; ++r) all += small.Text(r) + "\n";
  EXPECT_NE(all.find("Das Fenster ist zu klein"), std::string::npos) << all;
  EXPECT_NE(all.find("80 × 25"), std::string::npos) << all;
  EXPECT_NE(all.find("60 × 20"), std::string::npos) << all;
  console.Present(v);
  EXPECT_EQ(pty.Output(), "") << "the notice is written once";

  pty.SetSize(30, 100);
  // raise returns only after the handler has run in this thread, so the next Present already knows
  // that the size changed.
  raise(SIGWINCH);
  console.Present(v);
  VTermEmulator big(30, 100);
  big.Feed(pty.Output());
  for (int r = 0; r < 25; ++r) {
    std::string want;
    for (int c = 0; c < 80; ++c) want.push_back(static_cast<char>(v.cells[static_cast<std::size_t>(r * 80 + c) * 2]));
    EXPECT_EQ(big.Text(r).substr(0, 80), want) << "row " << r;
  }
  console.Shutdown();
}

TEST_F(TerminalTest, ResizeRepaintsEverything) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  VideoState v = Screen();
  console.Present(v);
  pty.Output();
  // The size stays the same; the signal alone has to force the repaint.
  raise(SIGWINCH);
  console.Present(v);
  // The emulator starts blank, so a frame holding only differences from the earlier one would
  // leave it empty and fail the comparison.
  VTermEmulator term;
  term.Feed(pty.Output());
  EXPECT_EQ(CompareCells(term, v), "") << "a full frame, not a difference";
  console.Shutdown();
}

TEST_F(TerminalTest, SuspendHandsTheTerminalBackAndResumeRepaints) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  VideoState v = Screen();
  console.Present(v);
  pty.Output();
  console.Suspend();
  termios t{};
  tcgetattr(pty.slave(), &t);
  EXPECT_TRUE(SameTermios(t, pty.original()));
  EXPECT_EQ(pty.Output(), platform::kLeaveSequence);
  console.Present(v);  // nothing is drawn while the shell has the terminal
  console.Bell();
  EXPECT_EQ(pty.Output(), "");
  console.Resume();
  tcgetattr(pty.slave(), &t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
  std::string out = pty.Output();
  // rfind with position 0 can match only at the start, so this checks that the modes are entered
  // before the repaint writes its first cell.
  EXPECT_EQ(out.rfind(platform::kEnterSequence, 0), 0u);
  VTermEmulator term;
  term.Feed(out);
  EXPECT_EQ(CompareCells(term, v), "") << "Resume repaints at once";
  console.Shutdown();
}

TEST_F(TerminalTest, BellWritesBel) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  pty.Output();
  console.Bell();
  EXPECT_EQ(pty.Output(), "\a");
  console.Shutdown();
}

TEST_F(TerminalTest, AGoneTerminalEndsTheProgramAsAHangUp) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  // With the master closed, writes to the slave fail and reads have nothing more to deliver, as
  // when a terminal window is closed.
  pty.CloseMaster();
  VideoState v = Screen();
  console.Present(v);
  EXPECT_EQ(platform::PendingTerminationSignal(), SIGHUP);
  console.Present(v);  // no loop, no crash
  console.Bell();
  // Clears the SIGHUP that Present left behind, so that the check after ReadKey proves that
  // reading notices the loss by itself.
  platform::RequestTermination(0);
  KeyCode k;
  auto t0 = Clock::now();
  EXPECT_FALSE(console.ReadKey(k, 2000));
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_EQ(platform::PendingTerminationSignal(), SIGHUP);
  console.Shutdown();
}

TEST_F(TerminalTest, EndOfInputEndsTheProgramAsAHangUp) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no writer left, a read from the pipe reports end of input at once, so ReadKey need not
  // use up its 2000 ms.
  close(fds[1]);
  platform::StringSink sink;
  TerminalConsole console(fds[0], -1, &sink);
  console.Start();
  KeyCode k;
  EXPECT_FALSE(console.ReadKey(k, 2000));
  EXPECT_EQ(platform::PendingTerminationSignal(), SIGHUP);
  console.Shutdown();
  close(fds[0]);
}

TEST_F(TerminalTest, PipedKeysAreReadThenTheEndOfInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x\x1b", 2), 2);
  close(fds[1]);
  platform::StringSink sink;
  TerminalConsole console(fds[0], -1, &sink);
  console.Start();
  KeyCode k = 0;
  ASSERT_TRUE(console.ReadKey(k, 1000));
  EXPECT_EQ(k, 0x2D78);
  // No byte can follow this ESC any more, so it cannot become the start of a sequence.
  ASSERT_TRUE(console.ReadKey(k, 1000));
  EXPECT_EQ(k, 0x011B) << "the ESC at the end of the input is the Esc key";
  // A timeout of 0 only looks and leaves the pending signal alone. The same call with a wait, two
  // lines on, requests the hang-up.
  EXPECT_FALSE(console.ReadKey(k, 0));
  EXPECT_EQ(platform::PendingTerminationSignal(), 0) << "looking does not end the program";
  EXPECT_FALSE(console.ReadKey(k, 1000));
  EXPECT_EQ(platform::PendingTerminationSignal(), SIGHUP) << "waiting for a key that cannot come does";
  console.Shutdown();
  close(fds[0]);
}

TEST_F(TerminalTest, TerminationSignalWakesAKeyWait) {
  platform::InstallTerminationSignals();
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  // The signal is aimed at the thread that waits in ReadKey. Sent to the process, it could be
  // delivered to the helper thread and leave the wait undisturbed.
  pthread_t self = pthread_self();
  std::thread killer([self] {
    // Gives ReadKey time to be waiting when the signal comes. The limit of 400 ms below leaves 350
    // ms for waking up, far less than the 5000 ms of the full wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pthread_kill(self, SIGTERM);
  });
  KeyCode k;
  auto t0 = Clock::now();
  bool got = console.ReadKey(k, 5000);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  killer.join();
  EXPECT_FALSE(got);
  EXPECT_LT(ms, 400);
  EXPECT_EQ(platform::PendingTerminationSignal(), SIGTERM);
  // ReadKey only returns false; the signal stays pending until this call turns it into a
  // HaltRequest.
  EXPECT_THROW(platform::CheckTerminationRequest(), platform::HaltRequest);
  console.Shutdown();
  // Signal handlers belong to the process, so the defaults are put back for the tests that follow.
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
}

TEST_F(TerminalTest, QuerySeparatesRepliesFromTypedKeys) {
  TerminalConsole console(pty.slave(), pty.slave());
  console.Start();
  pty.Output();
  // The replies arrive mixed with keys the user typed meanwhile.
  pty.Type("x\x1b[4;480;640ty\x1b[A\x1b[?62;4cz");
  // Marks the reply that ends the query. The size report ends in 't' and does not match, so the
  // query goes on collecting. The prefix test comes first and guarantees that back() is not called
  // on an empty sequence.
  auto isDeviceAttributes = [](std::string_view seq) { return seq.rfind("\x1b[?", 0) == 0 && seq.back() == 'c'; };
  std::string replies = console.Query("\x1b[14t\x1b[c", isDeviceAttributes, 1000);
  EXPECT_EQ(replies, "\x1b[4;480;640t\x1b[?62;4c");
  EXPECT_EQ(pty.Output(), "\x1b[14t\x1b[c");
  KeyCode k = 0;
  // The keys come out in typing order: x, y, cursor up, z. The z was typed after the last reply
  // and must not be lost with it, and the cursor key must not be taken for a reply although it
  // starts with ESC.
  for (KeyCode want : {0x2D78, 0x1579, 0x4800, 0x2C7A}) {
    ASSERT_TRUE(console.ReadKey(k, 500));
    EXPECT_EQ(k, want);
  }
  EXPECT_FALSE(console.ReadKey(k, 0));
  // A terminal that does not answer: the query ends after its time.
  auto t0 = Clock::now();
  EXPECT_EQ(console.Query("\x1b[c", isDeviceAttributes, 100), "");
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1000));
  console.Shutdown();
}

TEST(TerminalNotice, WrapsToNarrowWindows) {
  // The notice takes columns before rows, the emulator rows before columns; both describe a window
  // 20 wide and 10 high.
  std::string s = TerminalConsole::SmallWindowNotice(20, 10);
  VTermEmulator term(10, 20);
  term.Feed(s);
  std::string all;
  for (int r = 0; r < 10; ++r) all += term.Text(r) + "|";
  EXPECT_NE(all.find("Das Fenster ist zu"), std::string::npos) << all;
  // Rows are joined with "|", so a match must lie within one row. This proves that the line breaks
  // before "klein" and not inside a word.
  EXPECT_NE(all.find("klein: KURVAN"), std::string::npos) << all;
  // Even a window of one row and a few columns gets no more than it can show.
  VTermEmulator tiny(1, 5);
  tiny.Feed(TerminalConsole::SmallWindowNotice(5, 1));
  // Five columns hold a blank, the three letters and a blank. Text returns unwritten cells as
  // blanks too, so the row always has its full width.
  EXPECT_EQ(tiny.Text(0), " Das ");
}

}  // namespace
}  // namespace kurvan::testing
