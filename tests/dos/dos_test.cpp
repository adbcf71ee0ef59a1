// DOS integration: the environment, the search for companion files and running the
// command interpreter.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "dos/programfile.h"
#include "dos/shell.h"
#include "platform/memory.h"
#include "support/harness.h"
#include "support/tempdir.h"

namespace kurvan::dos {
namespace {

// Runs the DOS layer against the real environment of the test process. EnvScope sets or removes
// one variable and puts the former state back when its block ends, so that the cases do not
// disturb one another. The search cases compare the path found and the number of file opens, the
// shell cases the return code and the console's suspend count.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    // had_ tells a variable that was set but empty from one that was missing; old_ is empty for
    // both.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

TEST(DosEnvironment, GetEnvValue) {
  EnvScope a("KURVANTEST", "wert");
  // This name ends in the one looked up, so a match inside an entry would return "falsch".
  EnvScope b("MYKURVANTEST", "falsch");
  EXPECT_EQ(GetEnvValue("kurvantest"), "wert");
  EXPECT_EQ(GetEnvValue("KURVANTEST="), "wert");
  EXPECT_EQ(GetEnvValue("KURVANTESTX"), "");
}

TEST(DosProgramFile, SearchOrder) {
  testing::Harness h;
  const testing::TempDir root;
  const std::string a = root.File("a"), b = root.File("b");
  mkdir(a.c_str(), 0755);
  mkdir(b.c_str(), 0755);
  std::ofstream(b + "/KURVAN.TST") << "x";
  struct Case {
    const char* name;
    std::string path;
    bool found;
    // Without a hit the bare file name is expected, not an empty text.
    std::string full;
  } cases[] = {
      {"empty entries are skipped", a + "::" + b, true, b + "/KURVAN.TST"},
      {"a trailing separator gets no second one", b + "/", true, b + "/KURVAN.TST"},
      {"not on the path", a, false, "KURVAN.TST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvScope path("PATH", c.path.c_str());
    std::string full;
    EXPECT_EQ(FindProgramFile("KURVAN.TST", full), c.found);
    EXPECT_EQ(full, c.full);
  }
  {
    SCOPED_TRACE("a directory reached again is not searched again");
    const std::string link = root.File("link");
    ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
    auto opens = [&](const std::string& path) {
      EnvScope scope("PATH", path.c_str());
      std::string full;
      platform::dos::ResetFileIoCounts();
      EXPECT_TRUE(FindProgramFile("KURVAN.TST", full));
      EXPECT_EQ(full, b + "/KURVAN.TST");
      return platform::dos::FileIoCounts().opens;
    };
    // The link and the repeated a lead to a directory already searched, so the four entries may
    // cost no more opens than the two.
    EXPECT_EQ(opens(a + ":" + link + ":" + a + ":" + b), opens(a + ":" + b));
  }
  {
    SCOPED_TRACE("MYPATH is not PATH");
    EnvScope path("PATH", nullptr);
    // b does hold the file, so taking the tail of "MYPATH=" for PATH would show up as a hit.
    EnvScope mypath("MYPATH", b.c_str());
    std::string full;
    EXPECT_FALSE(FindProgramFile("KURVAN.TST", full));
  }
}

TEST(DosShell, RunResults) {
  testing::Harness h;
  {
    EnvScope comspec("COMSPEC", "/bin/true");
    EXPECT_EQ(RunDosCommand("", true), 0);
    EXPECT_EQ(h.console().Suspends(), 1);
  }
  {
    EnvScope comspec("COMSPEC", "/kein/solches/programm");
    EXPECT_EQ(RunDosCommand("", true), 2);
  }
  {
    EnvScope comspec("COMSPEC", nullptr);
    EnvScope shell("SHELL", "/bin/false");
    EXPECT_EQ(CommandInterpreter(), "/bin/false");
    EXPECT_EQ(RunDosCommand("", true), 0) << "the program's own exit code is not looked at";
  }
  {
    EnvScope comspec("COMSPEC", "/bin/true");
    platform::InitHeap(15000);
    // The blocks above have already raised the count, so only the difference matters.
    const int suspends = h.console().Suspends();
    EXPECT_EQ(RunDosCommand("", true), -4);
    EXPECT_EQ(h.console().Suspends(), suspends) << "too little memory: the terminal is not touched";
  }
}

}  // namespace
}  // namespace kurvan::dos
