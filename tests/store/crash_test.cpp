// Crash safety of the maintenance commands: each command runs, with "Quit" / "Ja" after
// it, in a child process that is killed (SIGKILL) right after its k-th change to the
// file system, for every k. Whatever a kill leaves must load as an exchange of whole
// records whose index sends every name to the stock of that name.
#include <signal.h>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include "app/commands.h"
#include "dos/criterr.h"
#include "command_fixture.h"
#include "store/exchange_file.h"
#include "store/screens/indexnotices.h"
#include "store/screens/maintenance.h"

namespace kurvan::store::test {
namespace {

namespace fs = std::filesystem;
namespace dos = platform::dos;

std::vector<StockRecord> Named(const std::vector<std::string>& names) {
  std::vector<StockRecord> recs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    recs.push_back(SampleRecord(static_cast<int>(i)));
    recs.back().SetName(names[i]);
  }
  return recs;
}

class CrashTest : public CommandTest {
 protected:
  struct Command {
    const char* name;
    std::function<void(CrashTest&)> run;  // keys and the command, on the loaded exchange
  };

  // The exchange ABC.024 with its saved index, and XYZ.024 to merge from.
  void WriteFixture() {
    for (const auto& e : fs::directory_iterator(dir_.path())) fs::remove(e.path());
    WriteAll(dir_.File("ABC.024"), EncodedFile(mine_));
    WriteAll(dir_.File("XYZ.024"), EncodedFile(other_));
    LoadAbc();
    IndexSave(Exchange.path, "ABC.024");
    CloseExchange(Exchange.loaded);
    IndexClear();
  }
  void LoadAbc() {
    Exchange = ExchangeState{};
    Exchange.path = dir_.path() + "/";
    Exchange.fileName = "ABC.024";
    calendar::CurrentYear = 2024;
    IndexClear();
    IndexLoad();
    OpenExchange();
  }

  // Runs the command and Quit in a child killed after change `killAt` (0: never);
  // returns the number of changes the child made (when not killed) or -1 when killed.
  int RunChild(const Command& command, int killAt) {
    int pipeFd[2];
    EXPECT_EQ(pipe(pipeFd), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipeFd[0]);
      int changes = 0;
      try {
        LoadAbc();
        dos::SetFileChangeHook([&](dos::FileOp) {
          if (++changes == killAt) raise(SIGKILL);
        });
        command.run(*this);
        app::QuitProgram();
      } catch (...) {
        _exit(3);
      }
      (void)!write(pipeFd[1], &changes, sizeof changes);
      _exit(0);
    }
    close(pipeFd[1]);
    int changes = -1;
    const bool reported = read(pipeFd[0], &changes, sizeof changes) == sizeof changes;
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && reported) << command.name << " ended badly";
    return changes;
  }

  // What a kill left: whole records, each one the command could have written, and an
  // index that, once loaded, leads every name to its stock.
  void CheckWhatIsLeft(const std::string& what) {
    SCOPED_TRACE(what);
    std::set<std::vector<std::uint8_t>> known;
    for (const auto* set : {&mine_, &other_})
      for (StockRecord r : *set) {
        known.insert(EncodedFile({r}));
        r.SetName(r.Name() + "2");  // a clash renamed while merging
        known.insert(EncodedFile({r}));
      }
    for (const char* file : {"ABC.024", "ABC.025"}) {
      if (!fs::exists(dir_.File(file))) continue;
      const auto bytes = ReadAll(dir_.File(file));
      ASSERT_EQ(bytes.size() % kRecordSize, 0u) << file << " ends in a partial record";
      for (std::size_t at = 0; at < bytes.size(); at += kRecordSize) {
        StockRecord r;
        DecodeRecord(bytes.data() + at, r);
        if (std::string(file) == "ABC.025") continue;  // a new year: names and kinds only
        EXPECT_TRUE(known.count(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + kRecordSize)))
            << file << " record " << at / kRecordSize << " (" << r.Name() << ") is no record of the command";
      }
    }
    ASSERT_FALSE(fs::exists(dir_.File("ABC.024")) == false) << "the exchange file is gone";
    LoadAbc();
    std::map<std::string, int> first;
    for (int n = 0; n <= Exchange.lastStock; ++n) {
      StockRecord r;
      ReadStock(r, n);
      first.emplace(r.Name(), n);
    }
    for (const auto& [name, n] : first) EXPECT_EQ(IndexLookup(name), n) << name;
    EXPECT_EQ(IndexCount(), static_cast<int>(first.size()));
    CloseExchange(Exchange.loaded);
    IndexClear();
  }

  void KillAtEveryChange(const Command& command) {
    SCOPED_TRACE(command.name);
    WriteFixture();
    const int changes = RunChild(command, 0);
    ASSERT_GT(changes, 0);
    CheckWhatIsLeft("no kill");
    for (int k = 1; k <= changes; ++k) {
      WriteFixture();
      EXPECT_EQ(RunChild(command, k), -1) << "killed after change " << k;
      CheckWhatIsLeft("killed after change " + std::to_string(k) + " of " + std::to_string(changes));
    }
  }

  const std::vector<StockRecord> mine_ = Named({"Zeta", "Alpha", "Mitte", "Beta", "Gamma"});
  const std::vector<StockRecord> other_ = Named({"Neu", "Alpha", "Omega"});
};

TEST_F(CrashTest, EveryCommandSurvivesAKillAfterAnyChange) {
  const Command commands[] = {
      {"sort", [](CrashTest&) { SortStocks(); }},
      {"delete",
       [](CrashTest& t) {
         t.Pick(2), t.keys().Push(CharKey('j'));  // Beta
         t.keys().Push(tui::KeyEsc);
         DeleteStocks();
       }},
      {"new year",
       [](CrashTest& t) {
         t.keys().Type("2025");
         t.keys().Push(tui::KeyEnter);
         NewYear();
       }},
      {"merge",
       [](CrashTest& t) {
         t.PickName("xyz");
         t.keys().Type("Alpha2");  // "Alpha" clashes
         t.keys().Push(tui::KeyEnter);
         MergeExchange();
       }},
      {"rename and quit",
       [](CrashTest&) {
         // As a rename does: the new name in the index, the record in the cache.
         StockRecord r;
         ReadStock(r, 1);
         Exchange.record = r;
         IndexRemove();
         r.SetName("Alpha2");
         WriteStock(r, 1);
         IndexInsert(r, 1);
       }},
  };
  for (const Command& c : commands) KillAtEveryChange(c);
}

TEST_F(CrashTest, ACopyLeftByACrashGoesWhenTheExchangeOpens) {
  WriteFixture();
  WriteAll(dir_.File("ABC.SIC"), EncodedFile({mine_[0]}));
  LoadAbc();
  EXPECT_FALSE(Exists("ABC.SIC"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"ABC.024", "ABC.HSH", "XYZ.024"}));
  CloseExchange(Exchange.loaded);
}

// A full disk while the changed records go back at the end: the user is told with the
// screen still up and may make room and try again; giving up ends with the run-time
// error and leaves whole records only.
TEST_F(CrashTest, AFullDiskAtTheEndAsksAndLosesNoRecordOnRetry) {
  kurvan::dos::InitCriticalErrorHandler();
  // The answer in the critical-error dialog (the dialog itself has its own tests).
  static bool retry = false;
  kurvan::dos::CritErrHook = [](bool& r, std::uint8_t code, std::string&) {
    EXPECT_EQ(code, 10) << "a write fault";
    r = retry;
  };
  WriteBackTrouble = [](int rc) {
    if (rc == dos::kDiskWriteError) app::ShowMessage(4);
  };
  struct Case {
    const char* what;
    bool retry;
    std::size_t written;  // bytes the failing write put on the disk before the disk was full
    int runtimeError;
  } cases[] = {{"room made, tried again", true, 0, 0},
               {"given up", false, 0, 101},
               {"part of a record written, tried again", true, 1000, 0},
               {"part of a record written, given up", false, 1000, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InitRecordCache();  // without the records a given-up case left in it
    WriteFixture();
    ClearMessages();
    LoadAbc();
    std::vector<StockRecord> expected = mine_;
    for (int i = 0; i < 3; ++i) {
      StockRecord r = SampleRecord(10 + i);
      r.SetName("X" + std::to_string(i + 1));
      WriteStock(r, Exchange.lastStock + 1);
      ++Exchange.lastStock;
      expected.push_back(r);
    }
    if (c.written > 0)
      dos::InjectShortWrite(c.written, ENOSPC);
    else
      dos::InjectFileFault(dos::FileOp::Write, ENOSPC);
    retry = c.retry;
    keys().Push(tui::KeyEsc);
    int error = 0;
    try {
      CloseExchange(Exchange.loaded);
    } catch (const platform::RunTimeErrorEx& e) {
      error = e.code;
    } catch (const kurvan::testing::ScriptExhausted&) {
      ADD_FAILURE() << "waits for another key:\n" << kurvan::testing::ScreenDump();
    }
    dos::ClearFileFaults();
    AllKeysUsed();
    EXPECT_EQ(messages_, std::vector<int>{4});
    EXPECT_EQ(error, c.runtimeError);
    const auto bytes = ReadAll(dir_.File("ABC.024"));
    EXPECT_EQ(bytes.size() % kRecordSize, 0u);
    // Given up, the file is cut back to the records it had: nothing of the torn write stays.
    EXPECT_EQ(bytes, EncodedFile(error ? mine_ : expected));
    Exchange.loaded = false;
    IndexClear();
  }
  WriteBackTrouble = nullptr;
}

}  // namespace
}  // namespace kurvan::store::test
