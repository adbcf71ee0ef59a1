// The guard against a second instance: where the registry lives, a second process
// finding the first, and a registration that never outlives its process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "dos/instance.h"
#include "platform/exitchain.h"
#include "platform/instancelock.h"
#include "support/harness.h"

// Checks which directory is accepted for the registry and how a registration looks from other
// processes, using real children made by fork or posix_spawnp. The fixture starts the guard and
// drops the registration before and after each test, so that the tests can share one id. Forked
// children answer by exit code or through a pipe, since an expectation failing in the copy would
// not reach the parent.
extern char** environ;

namespace kurvan::dos {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kurvan_instance_XXXXXX";
    // mkdtemp writes the final name over the X's, so tmpl must be a writable array.
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    // Owner rights come back first, as a directory without them could not be emptied. The
    // error_code forms keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs fn in a child process and returns its exit code (fn's result).
template <class Fn>
int InChild(Fn fn) {
  pid_t pid = fork();
  // _exit skips the destructors and exit handlers copied from the parent, which would otherwise
  // run twice.
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  // Exit codes are 0 to 255, so -1 can only mean that the child did not end normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLockDirectory, OnlyAPrivateDirectoryOfOursIsUsed) {
  TempDir base;
  const std::string uid = std::to_string(geteuid());
  const std::string priv = base.path() + "/priv", open = base.path() + "/open";
  mkdir(priv.c_str(), 0700);
  mkdir(open.c_str(), 0755);
  const std::string fallback = base.path() + "/kurvan-" + uid;
  EXPECT_EQ(platform::InstanceLockDirectory(priv, base.path()), priv);
  {
    SCOPED_TRACE("a runtime directory open to others is passed over for a private one");
    EXPECT_EQ(platform::InstanceLockDirectory(open, base.path()), fallback);
    struct stat st{};
    // lstat does not follow links, so a link in this place would fail the directory check.
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::InstanceLockDirectory("", base.path()), fallback) << "found again";
  }
  struct Case {
    const char* name;
    // Occupies the fallback name before the call. The first case needs chmod because the umask
    // cuts the mode given to mkdir: 0777 becomes 0755 with umask 022.
    std::function<void(const std::string& dir)> plant;
  } cases[] = {
      {"a directory others may enter", [](const std::string& d) { mkdir(d.c_str(), 0777), chmod(d.c_str(), 0777); }},
      {"a symbolic link to a private directory", [&](const std::string& d) { symlink(priv.c_str(), d.c_str()); }},
      {"a plain file", [](const std::string& d) { close(creat(d.c_str(), 0600)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir other;
    c.plant(other.path() + "/kurvan-" + uid);
    EXPECT_EQ(platform::InstanceLockDirectory(open, other.path()), "");
  }
  EXPECT_EQ(platform::InstanceLockDirectory("relative", "/kein/solches/verzeichnis"), "");
}

class InstanceGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    InitInstanceGuard();
    UnregisterInstance();
  }
  void TearDown() override { UnregisterInstance(); }
  testing::Harness h_;
};

TEST_F(InstanceGuard, ASecondProcessFindsTheRegisteredIdAndCannotTakeIt) {
  EXPECT_FALSE(InstanceIsResident("KURVAN"));
  RegisterInstance("KURVAN");
  ASSERT_TRUE(InstanceRegistered());
  EXPECT_TRUE(InstanceIsResident("KURVAN"));
  EXPECT_FALSE(InstanceIsResident("KURVANX")) << "another id is another instance";
  // The copy begins with the parent's guard state, so it initialises again as a new program would.
  // Result 2 means the id was not found, 3 that it was registered twice, 0 that it was refused.
  EXPECT_EQ(InChild([] {
              InitInstanceGuard();
              if (!InstanceIsResident("KURVAN")) return 2;
              RegisterInstance("KURVAN");
              return InstanceRegistered() ? 3 : 0;
            }),
            0);
  UnregisterInstance();
  EXPECT_FALSE(InstanceIsResident("KURVAN"));
  EXPECT_EQ(InChild([] {
              InitInstanceGuard();
              RegisterInstance("KURVAN");
              return InstanceRegistered() ? 0 : 1;
            }),
            0)
      << "after the end of the registration the next one may start";
}

TEST_F(InstanceGuard, AKilledInstanceLeavesNothingBehind) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    InitInstanceGuard();
    RegisterInstance("KURVAN");
    char c = InstanceRegistered() ? 'j' : 'n';
    (void)!write(ready[1], &c, 1);
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies early gives end of file in read instead
  // of a wait without end.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  ASSERT_EQ(c, 'j');
  EXPECT_TRUE(InstanceIsResident("KURVAN"));
  kill(pid, SIGKILL);
  // After this wait the child has ended and its files are closed; SIGKILL left it no chance to
  // clean up.
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(InstanceIsResident("KURVAN"));
}

// A command interpreter started from the program (and anything it starts) must not
// keep the registration alive when the program itself is gone.
TEST_F(InstanceGuard, AChildProgramDoesNotInheritTheRegistration) {
  RegisterInstance("KURVAN");
  ASSERT_TRUE(InstanceRegistered());
  pid_t child = -1;
  char sleepArg[] = "sleep", seconds[] = "30";
  char* argv[] = {sleepArg, seconds, nullptr};
  // No file actions are passed, so sleep receives every descriptor not marked close-on-exec.
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  // Ends this registration the way a killed program does: the file is closed, nothing
  // is unlocked explicitly.
  InitInstanceGuard();
  // sleep is still running here, so an inherited descriptor would keep the id resident.
  EXPECT_FALSE(InstanceIsResident("KURVAN"));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST_F(InstanceGuard, NoPlaceForTheRegistryEndsTheStart) {
  const char* oldXdg = getenv("XDG_RUNTIME_DIR");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  setenv("XDG_RUNTIME_DIR", "", 1);
  setenv("TMPDIR", "/kein/solches/verzeichnis", 1);
  // Drops lines left from before, so that the comparison below sees only this start.
  platform::TakeLinesAtEnd();
  int code = -1;
  try {
    InitInstanceGuard();
  } catch (const platform::HaltRequest& halt) {
    code = halt.code;
  }
  unsetenv("TMPDIR");
  setenv("XDG_RUNTIME_DIR", savedXdg.c_str(), 1);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(platform::TakeLinesAtEnd(), "Unable to install TSR manager\n");
  // With the environment usable again the guard is set up anew, before TearDown unregisters.
  InitInstanceGuard();
}

}  // namespace
}  // namespace kurvan::dos
