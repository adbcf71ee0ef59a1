// Whole-program runs in a real terminal: the built program in a detached tmux session of
// 80x25 on a private server socket, driven with send-keys and read with capture-pane.
// Skipped when tmux is not installed or KURVAN_BIN is not set.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell_command.h"

namespace kurvan::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the program may take for a step; polled, so it only matters on failure.
constexpr auto kDeadline = std::chrono::seconds(10);

bool HaveTmux() {
  int status = 0;
  Shell("command -v tmux >/dev/null", &status);
  return status == 0;
}

std::u32string Decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t cp = extra ? (b & (0x3F >> extra)) : b;
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    out.push_back(cp);
  }
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ProcessGone(int pid) {
  if (kill(pid, 0) != 0) return true;
  // A zombie nobody reaps has ended as well.
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The registry of running instances of this test process: sessions of one test share
// it (a second session finds the first), tests run side by side do not.
const fs::path& RuntimeDir() {
  struct Dir {
    fs::path path = fs::temp_directory_path() / ("kurvan-e2e-run-" + std::to_string(getpid()));
    Dir() {
      fs::create_directories(path);
      fs::permissions(path, fs::perms::owner_all);
    }
    ~Dir() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static Dir dir;
  return dir.path;
}

// One tmux server with one 80x25 session running the program through a small script
// that shows a marker first, records the program's pid and exit code, and shows a second
// marker afterwards (the pane stays open for inspection).
class Session {
 public:
  // interactive: the pane runs an interactive bash (with job control, so that the
  // program can be stopped) and the script is typed into it.
  explicit Session(const char* test, bool interactive = false) {
    static int counter = 0;
    socket_ = "kurvan-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    dir_ = fs::temp_directory_path() / ("kurvan-e2e-" + std::to_string(getpid()) + "-" + test);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    const char* bin = getenv("KURVAN_BIN");
    std::ofstream script(dir_ / "run.sh");
    script << "#!/bin/sh\n"
              "unset COLORTERM TMUX\n"
              "export XDG_RUNTIME_DIR=" << Quote(RuntimeDir().string()) << "\n"
              "cd " << Quote((dir_ / "work").string()) << " || exit 1\n"
              "printf 'VORHER-MARKE\\n'\n"
              "sh -c 'echo $$ > ../pid.tmp && mv ../pid.tmp ../pid && exec \"$0\"' " << Quote(bin) << "\n"
              "echo \"EXIT=$?\" > ../exit.tmp && mv ../exit.tmp ../exit\n"
              "printf 'NACHHER-MARKE\\n'\n"
              "exec sleep 3600\n";
    script.close();
    const std::string run = "sh " + Quote((dir_ / "run.sh").string());
    if (!interactive) {
      Tmux("new-session -d -x 80 -y 25 -s k " + Quote(run));
      return;
    }
    Tmux("new-session -d -x 80 -y 25 -s k " + Quote("env PS1='$ ' bash --norc --noprofile -i"));
    WaitFor([&] { return Screen().find('$') != std::string::npos; });
    SendKeys(Quote(run) + " Enter");
  }
  ~Session() {
    Tmux("kill-server");
    std::error_code ec;
    fs::remove_all(dir_, ec);
    // tmux leaves the socket file of a private server behind.
    const char* tmpdir = getenv("TMUX_TMPDIR");
    fs::remove(fs::path(tmpdir && *tmpdir ? tmpdir : "/tmp") / ("tmux-" + std::to_string(getuid())) / socket_, ec);
  }

  std::string Tmux(const std::string& args, int* status = nullptr) const {
    return Shell("TERM=${TERM:-xterm} tmux -u -L " + socket_ + " -f /dev/null " + args + " </dev/null", status);
  }
  // The pane's 25 rows as text (UTF-8), 1-based like the program: Row(1) is the top.
  std::vector<std::string> Capture() const {
    std::vector<std::string> rows;
    std::stringstream ss(Tmux("capture-pane -p -t k"));
    std::string line;
    while (std::getline(ss, line)) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  std::string Screen() const {
    std::string all;
    for (auto& r : Capture()) all += r + "\n";
    return all;
  }
  // The text at row, column (1-based) has `text` (compared in characters, not bytes).
  bool TextAt(int row, int column, const std::string& text) const {
    std::u32string line = Decode(Capture()[static_cast<std::size_t>(row - 1)]);
    std::u32string want = Decode(text);
    return line.size() >= column - 1 + want.size() && line.substr(static_cast<std::size_t>(column - 1), want.size()) == want;
  }
  bool RowContains(int row, const std::string& text) const {
    return Capture()[static_cast<std::size_t>(row - 1)].find(text) != std::string::npos;
  }
  void SendKeys(const std::string& keys) const { Tmux("send-keys -t k " + keys); }
  std::string Display(const std::string& format) const {
    std::string s = Tmux("display-message -p -t k " + Quote(format));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  // Polls until the condition holds or the deadline passes.
  bool WaitFor(const std::function<bool()>& condition) const {
    auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }
  bool Exited() const { return fs::exists(dir_ / "exit"); }
  std::string ExitLine() const {
    std::string s = ReadFile(dir_ / "exit");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  int ProgramPid() const {
    std::string s = ReadFile(dir_ / "pid");
    return s.empty() ? -1 : std::stoi(s);
  }
  bool WaitForPid() const { return WaitFor([&] { return fs::exists(dir_ / "pid"); }); }

  // The terminal is back as the program found it: main screen with what was there
  // before, cursor visible.
  void ExpectRestored() const {
    ASSERT_TRUE(WaitFor([&] { return Screen().find("NACHHER-MARKE") != std::string::npos; })) << Screen();
    std::string screen = Screen();
    EXPECT_NE(screen.find("VORHER-MARKE"), std::string::npos) << "the main screen is back:\n" << screen;
    EXPECT_EQ(screen.find("Bitte eine Taste"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("KURVAN Ver 1.1 dt"), std::string::npos) << screen;
    EXPECT_EQ(Display("#{alternate_on}"), "0");
    EXPECT_EQ(Display("#{cursor_flag}"), "1") << "cursor visible";
    EXPECT_EQ(Display("#{wrap_flag}"), "1") << "autowrap on";
  }

 private:
  std::string socket_;
  fs::path dir_;
};

class TmuxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    const char* bin = getenv("KURVAN_BIN");
    if (!bin || !*bin || !fs::exists(bin)) GTEST_SKIP() << "KURVAN_BIN does not name the built program";
  }
  static bool StartScreenShown(const Session& s) { return s.TextAt(19, 26, "!!! Bitte eine Taste drücken !!!"); }
  static bool TitleShown(const Session& s) {
    return s.RowContains(20, "Hilfe mit <Alt H>") && s.TextAt(1, 64, "KURVAN Ver 1.1 dt");
  }
  // From the title screen to the end: "Quit" / "Ja" from the main menu, or, before the
  // main menu existed, any key.
  static void Quit(const Session& s) {
    s.SendKeys("q");
    ASSERT_TRUE(s.WaitFor([&] { return s.Exited() || s.Screen().find("Quit") != std::string::npos; }));
    if (!s.Exited()) {
      ASSERT_TRUE(s.WaitFor([&] { return s.Screen().find("Ja") != std::string::npos; })) << s.Screen();
      s.SendKeys("j");
    }
    ASSERT_TRUE(s.WaitFor([&] { return s.Exited(); })) << s.Screen();
  }
};

TEST_F(TmuxRun, StartScreenTitleScreenAndNormalEnd) {
  Session s("normal");
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s); })) << s.Screen();
  EXPECT_EQ(s.Display("#{alternate_on}"), "1") << "the program draws on the alternate screen";
  EXPECT_EQ(s.Display("#{cursor_flag}"), "0") << "no cursor on the start-up screen";
  // The prompt blinks (attribute 0x8F).
  std::string escaped = s.Tmux("capture-pane -p -e -t k");
  EXPECT_NE(escaped.find("\x1b[5m!!! Bitte"), std::string::npos);

  s.SendKeys("x");
  ASSERT_TRUE(s.WaitFor([&] { return TitleShown(s); })) << s.Screen();
  Quit(s);
  EXPECT_EQ(s.ExitLine(), "EXIT=0");
  s.ExpectRestored();
}

TEST_F(TmuxRun, HangUpRestoresTheTerminalAndEndsTheProgram) {
  Session s("hup");
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s); })) << s.Screen();
  ASSERT_TRUE(s.WaitForPid());
  ASSERT_EQ(kill(s.ProgramPid(), SIGHUP), 0);
  ASSERT_TRUE(s.WaitFor([&] { return s.Exited(); })) << s.Screen();
  EXPECT_EQ(s.ExitLine(), "EXIT=129");
  s.ExpectRestored();
}

TEST_F(TmuxRun, TerminationSignalInTheMainMenuRestoresTheTerminal) {
  Session s("term");
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s); })) << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(s.WaitFor([&] { return TitleShown(s); })) << s.Screen();
  ASSERT_TRUE(s.WaitForPid());
  ASSERT_EQ(kill(s.ProgramPid(), SIGTERM), 0);
  ASSERT_TRUE(s.WaitFor([&] { return s.Exited(); })) << s.Screen();
  EXPECT_EQ(s.ExitLine(), "EXIT=143");
  s.ExpectRestored();
}

// kill -TSTP gives the terminal back before the program stops (as an editor does);
// kill -CONT takes it again and repaints.
TEST_F(TmuxRun, StopAndContinueGiveBackAndRetakeTheTerminal) {
  int status = 0;
  Shell("command -v bash >/dev/null", &status);
  if (status != 0) GTEST_SKIP() << "bash is not installed";
  Session s("stop", true);
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s); })) << s.Screen();
  ASSERT_TRUE(s.WaitForPid());
  const int pid = s.ProgramPid();
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(s.WaitFor([&] { return s.Display("#{alternate_on}") == "0"; })) << s.Screen();
  EXPECT_NE(s.Screen().find("VORHER-MARKE"), std::string::npos) << s.Screen();
  EXPECT_EQ(s.Display("#{cursor_flag}"), "1");
  EXPECT_TRUE(s.WaitFor([&] {
    std::string st = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    auto close = st.rfind(')');
    return close != std::string::npos && close + 2 < st.size() && st[close + 2] == 'T';
  })) << "the program stopped";
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s) && s.Display("#{alternate_on}") == "1"; })) << s.Screen();
  s.SendKeys("x");
  ASSERT_TRUE(s.WaitFor([&] { return TitleShown(s); })) << s.Screen();
  Quit(s);
  EXPECT_EQ(s.ExitLine(), "EXIT=0");
  s.ExpectRestored();
}

TEST_F(TmuxRun, ASecondStartIsRefusedUntilTheFirstIsGoneEvenByKill9) {
  Session first("first");
  ASSERT_TRUE(first.WaitFor([&] { return StartScreenShown(first); })) << first.Screen();
  ASSERT_TRUE(first.WaitForPid());
  {
    Session second("second");
    ASSERT_TRUE(second.WaitFor([&] { return second.Exited(); })) << second.Screen();
    EXPECT_EQ(second.ExitLine(), "EXIT=1");
    ASSERT_TRUE(second.WaitFor([&] { return second.Screen().find("NACHHER-MARKE") != std::string::npos; }));
    EXPECT_NE(second.Screen().find("VORHER-MARKE\n\nKurvan ist bereits aktiv, kann also nicht noch einmal gestartet "
                                   "werden.\nNACHHER-MARKE"),
              std::string::npos)
        << second.Screen();
  }
  EXPECT_TRUE(StartScreenShown(first)) << "the first goes on: " << first.Screen();
  ASSERT_EQ(kill(first.ProgramPid(), SIGKILL), 0);
  ASSERT_TRUE(first.WaitFor([&] { return first.Exited(); }));
  Session third("third");
  ASSERT_TRUE(third.WaitFor([&] { return StartScreenShown(third); })) << third.Screen();
  third.SendKeys("x");
  ASSERT_TRUE(third.WaitFor([&] { return TitleShown(third); })) << third.Screen();
  Quit(third);
  EXPECT_EQ(third.ExitLine(), "EXIT=0");
}

TEST_F(TmuxRun, ClosedTerminalEndsTheProgram) {
  Session s("closed");
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s); })) << s.Screen();
  ASSERT_TRUE(s.WaitForPid());
  const int pid = s.ProgramPid();
  s.Tmux("kill-pane -t k");
  EXPECT_TRUE(s.WaitFor([&] { return ProcessGone(pid); })) << "the program must not hang without its terminal";
}

TEST_F(TmuxRun, SmallWindowShowsANoticeAndTheScreenComesBack) {
  Session s("small");
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s); })) << s.Screen();
  s.Tmux("resize-window -t k -x 60 -y 20");
  ASSERT_TRUE(s.WaitFor([&] { return s.Screen().find("Das Fenster ist zu klein") != std::string::npos; }))
      << s.Screen();
  EXPECT_NE(s.Screen().find("80 × 25"), std::string::npos) << s.Screen();
  s.Tmux("resize-window -t k -x 80 -y 25");
  ASSERT_TRUE(s.WaitFor([&] { return StartScreenShown(s); })) << s.Screen();
  EXPECT_EQ(s.Screen().find("Das Fenster"), std::string::npos) << s.Screen();
  // Still at the start-up screen: a key goes on to the title screen.
  s.SendKeys("x");
  ASSERT_TRUE(s.WaitFor([&] { return TitleShown(s); })) << s.Screen();
  Quit(s);
  EXPECT_EQ(s.ExitLine(), "EXIT=0");
  s.ExpectRestored();
}

}  // namespace
}  // namespace kurvan::testing
