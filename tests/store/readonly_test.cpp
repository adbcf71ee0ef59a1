// An exchange that may not be written (a read-only medium; the test makes its directory
// write-protected through the file layer, since permission bits do not stop root):
// it loads for reading only, can be looked at, and every command that would change it
// is refused with the critical-error box of a write-protected medium, changing nothing.
#include <gtest/gtest.h>

#include "analysis/screens/analysisscreens.h"
#include "app/commands.h"
#include "app/mainmenu.h"
#include "command_fixture.h"
#include "platform/vectors.h"
#include "store/screens/exchanges.h"

namespace kurvan::store::test {
namespace {

namespace dos = platform::dos;

// The critical-error interrupt as the tests see it: what it was raised with, and the
// answer (give up, or retry after the protection was taken away).
struct CriticalSpy {
  int calls = 0;
  int lastCode = -1;
  int retries = 0;  // answer retry this many times, lifting the protection first
} g_critical;

void Critical(platform::Regs& r) {
  ++g_critical.calls;
  g_critical.lastCode = r.di;
  if (g_critical.retries > 0) {
    --g_critical.retries;
    dos::SetWriteProtected("");
    r.set_al(1);
  } else {
    r.set_al(3);
  }
}

class ReadOnlyExchangeTest : public CommandTest {
 protected:
  ReadOnlyExchangeTest() : previous_(platform::GetVector(0x24)) {
    g_critical = CriticalSpy{};
    platform::SetVector(0x24, &Critical);
  }
  ~ReadOnlyExchangeTest() override {
    dos::ClearFileFaults();
    platform::SetVector(0x24, previous_);
  }
  // ABC.024 with three stocks (and no index file) on a write-protected medium, loaded
  // by "Laden".
  void LoadProtected() {
    recs_ = {SampleRecord(0), SampleRecord(1), SampleRecord(2)};
    recs_[0].SetName("Alpha");
    recs_[1].SetName("Beta");
    recs_[2].SetName("Gamma");
    WriteAll(dir_.File("ABC.024"), EncodedFile(recs_));
    dos::SetWriteProtected(dir_.path());
    Year();
    PickName("abc");
    LoadExchangeCommand();
  }
  bool FileUnchanged() { return ReadAll(dir_.File("ABC.024")) == EncodedFile(recs_); }

  std::vector<StockRecord> recs_;
  platform::Vector previous_;
};

TEST_F(ReadOnlyExchangeTest, LoadsForReadingOnlyAndCanBeLookedAt) {
  LoadProtected();
  AllKeysUsed();
  EXPECT_EQ(messages_, std::vector<int>{});
  EXPECT_EQ(g_critical.calls, 0) << "nothing was written, nothing asked";
  ASSERT_TRUE(Exchange.loaded);
  EXPECT_TRUE(Exchange.ReadOnly());
  EXPECT_EQ(IndexLookup("Gamma"), 2);
  // Analysing a stock reads it.
  Pick(3);
  keys().Push({tui::KeyEnter, tui::KeyEsc});
  analysis::AnalyseOneStock();
  AllKeysUsed();
  EXPECT_EQ(Exchange.currentStock, 2);
  // Leaving saves no index beside it and asks nothing.
  app::QuitProgram();
  EXPECT_EQ(g_critical.calls, 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"ABC.024"});
  EXPECT_TRUE(FileUnchanged());
}

TEST_F(ReadOnlyExchangeTest, EveryChangeIsRefusedWithTheWriteProtectBox) {
  const int changes[] = {app::CmdAddStocks, app::CmdDeleteStocks, app::CmdSortYes, app::CmdDeleteYes,
                         app::CmdMerge,     app::CmdRename,       app::CmdUpdateOne, app::CmdUpdateAll};
  LoadProtected();
  for (int code : changes) {
    g_critical = CriticalSpy{};
    app::DispatchCommand(code, tui::MenuKeyReturn);
    EXPECT_EQ(g_critical.calls, 1) << code;
    EXPECT_EQ(g_critical.lastCode, 0) << "write-protected, command " << code;
    EXPECT_TRUE(Exchange.loaded) << code;
    EXPECT_EQ(Exchange.fileName, "ABC.024") << code;
  }
  AllKeysUsed();
  EXPECT_EQ(messages_, std::vector<int>{});
  app::QuitProgram();
  EXPECT_EQ(Files(), std::vector<std::string>{"ABC.024"});
  EXPECT_TRUE(FileUnchanged());
}

TEST_F(ReadOnlyExchangeTest, AChangeGoesAheadOnceTheProtectionIsRemoved) {
  LoadProtected();
  g_critical.retries = 1;
  Pick(1);  // Alpha
  keys().Type("Neu");
  keys().Push({tui::KeyEnter, tui::KeyEsc});
  app::DispatchCommand(app::CmdRename, tui::MenuKeyReturn);
  AllKeysUsed();
  EXPECT_EQ(g_critical.calls, 1);
  EXPECT_FALSE(Exchange.ReadOnly());
  app::QuitProgram();
  recs_[0].SetName("Neu");
  EXPECT_TRUE(FileUnchanged());
}

// A new exchange made while a protected one is loaded is written as any other.
TEST_F(ReadOnlyExchangeTest, AnExchangeCreatedAfterwardsMayChange) {
  LoadProtected();
  dos::SetWriteProtected("");
  Year();
  PickName("neu");
  Stock("Eins", 1);
  EndStocks();
  CreateExchangeCommand();
  AllKeysUsed();
  EXPECT_EQ(Exchange.fileName, "NEU.024");
  EXPECT_TRUE(Exchange.loaded);
  EXPECT_FALSE(Exchange.ReadOnly());
}

}  // namespace
}  // namespace kurvan::store::test
