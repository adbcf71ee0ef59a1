// Exchange maintenance: deleting, sorting, the new year, merging and renaming, with the
// exchange and index files checked byte by byte, the room test, and disks that refuse
// the copy (the exchange must stay whole and the copy must not stay behind).
#include "store/screens/indexnotices.h"
#include "store/screens/maintenance.h"

#include <cerrno>
#include <algorithm>
#include <functional>
#include <random>

#include "command_fixture.h"
#include "store/exchange_file.h"

namespace kurvan::store::test {
namespace {

using namespace platform::literals;
namespace dos = platform::dos;

StockRecord Stock(const std::string& name, int n) {
  StockRecord r = SampleRecord(n);
  r.SetName(name);
  return r;
}

std::vector<StockRecord> Stocks(const std::vector<std::string>& names) {
  std::vector<StockRecord> recs;
  for (std::size_t i = 0; i < names.size(); ++i) recs.push_back(Stock(names[i], static_cast<int>(i)));
  return recs;
}

class MaintenanceTest : public CommandTest {
 protected:
  // Writes the exchange and loads it as "Laden" does after the dialog.
  void Open(const std::string& file, const std::vector<StockRecord>& recs) {
    WriteAll(dir_.File(file), EncodedFile(recs));
    Exchange.fileName = file;
    calendar::CurrentYear = YearOfFileName(file, calendar::CurrentYear);
    IndexClear();
    IndexLoad();
    OpenExchange();
    ASSERT_TRUE(Exchange.loaded);
  }
  std::vector<std::uint8_t> ClosedFile(const std::string& name) {
    CloseExchange(Exchange.loaded);
    return ReadAll(dir_.File(name));
  }
};

TEST_F(MaintenanceTest, DeleteStocksClosesUpTheFile) {
  const auto recs = Stocks({"Zeta", "Alpha", "Mitte", "Beta"});
  Open("ABC.024", recs);
  // Alphabetical: Alpha, Beta, Mitte, Zeta.
  Pick(2), keys().Push(CharKey('j'));  // Beta
  Pick(3), keys().Push(CharKey('n'));  // Zeta kept
  Pick(3), keys().Push(tui::KeyEnter);  // Return keeps as well
  Pick(3), keys().Push(CharKey('j'));  // Zeta
  keys().Push(tui::KeyEsc);
  DeleteStocks();
  AllKeysUsed();
  EXPECT_EQ(tui::HelpContext, 2);
  EXPECT_EQ(Exchange.currentStock, 0);
  EXPECT_EQ(Exchange.lastStock, 1);
  EXPECT_EQ(Exchange.record, recs[1]);
  EXPECT_EQ(IndexLookup("Alpha"), 0);
  EXPECT_EQ(IndexLookup("Mitte"), 1);
  EXPECT_EQ(IndexCount(), 2);
  EXPECT_EQ(Files(), (std::vector<std::string>{"ABC.024", "ABC.HSH"}));
  EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile({recs[1], recs[2]}));
}

TEST_F(MaintenanceTest, DeleteNothingLeavesTheFileUntouched) {
  const auto recs = Stocks({"A", "B"});
  Open("ABC.024", recs);
  Pick(1), keys().Push(CharKey('n'));
  keys().Push(tui::KeyEsc);
  dos::ResetFileIoCounts();
  DeleteStocks();
  AllKeysUsed();
  EXPECT_EQ(dos::FileIoCounts().creates, 0u);
  EXPECT_EQ(Exchange.lastStock, 1);
  EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile(recs));
}

TEST_F(MaintenanceTest, DeletingEveryStockLeavesNothingLoaded) {
  Open("ABC.024", Stocks({"A", "B"}));
  Pick(1), keys().Push(CharKey('j'));
  Pick(1), keys().Push(CharKey('j'));
  keys().Push({tui::KeyEsc, tui::KeyEsc});  // leaves the picker, closes message 5
  DeleteStocks();
  AllKeysUsed();
  EXPECT_EQ(messages_, std::vector<int>{5});
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_EQ(Exchange.fileName, "");
  EXPECT_EQ(ReadAll(dir_.File("ABC.024")).size(), 0u);
  EXPECT_FALSE(Exists("ABC.SIC"));
}

// Every way the copy can fail: the exchange stays as it was, with all its names.
TEST_F(MaintenanceTest, DeleteAndSortKeepTheExchangeWhenTheCopyFails) {
  struct Fault {
    const char* what;
    dos::FileOp op;
    int err;
    std::vector<int> messages;
  };
  const Fault faults[] = {
      {"disk full", dos::FileOp::Write, ENOSPC, {4}},
      // Access denied and hardware faults speak through the critical-error box.
      {"read-only directory", dos::FileOp::Create, EACCES, {}},
      {"write fault", dos::FileOp::Write, EIO, {}},
      {"rename refused", dos::FileOp::Rename, EACCES, {}},
  };
  const auto recs = Stocks({"Zeta", "Alpha", "Mitte"});
  for (bool sort : {false, true}) {
    for (const Fault& f : faults) {
      const std::string what = std::string(sort ? "sort, " : "delete, ") + f.what;
      ClearMessages();
      Open("ABC.024", recs);
      if (!sort) Pick(1), keys().Push({CharKey('j'), tui::KeyEsc});
      if (!f.messages.empty()) keys().Push(tui::KeyEsc);
      dos::InjectFileFault(f.op, f.err, 1);
      if (sort)
        SortStocks();
      else
        DeleteStocks();
      dos::ClearFileFaults();
      EXPECT_EQ(keys().KeysLeft(), 0u) << what;
      EXPECT_EQ(messages_, f.messages) << what;
      EXPECT_TRUE(Exchange.loaded) << what;
      EXPECT_EQ(Exchange.lastStock, 2) << what;
      EXPECT_EQ(IndexLookup("Alpha"), 1) << what;
      EXPECT_EQ(IndexCount(), 3) << what;
      EXPECT_EQ(Exchange.record, recs[static_cast<std::size_t>(Exchange.currentStock)]) << what;
      EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile(recs)) << what;
      EXPECT_FALSE(Exists("ABC.SIC")) << what;
    }
  }
}

TEST_F(MaintenanceTest, TooLittleRoomChangesNothing) {
  struct Case {
    const char* what;
    std::function<void()> command;
  };
  const Case cases[] = {{"delete", DeleteStocks}, {"sort", SortStocks}, {"new year", NewYear}};
  const auto recs = Stocks({"B", "A", "C"});
  for (const Case& c : cases) {
    ClearMessages();
    Open("ABC.024", recs);
    FreeBytes((5 + 2) * 2255 - 1);  // room for one record less than the last stock index
    keys().Push(tui::KeyEsc);
    c.command();
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
    EXPECT_EQ(messages_, std::vector<int>{4}) << c.what;
    EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile(recs)) << c.what;
    EXPECT_EQ(Files(), (std::vector<std::string>{"ABC.024", "ABC.HSH"})) << c.what;
  }
  // Exactly enough room: sorting goes ahead.
  Open("ABC.024", recs);
  FreeBytes((5 + 2) * 2255);
  SortStocks();
  EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile({recs[1], recs[0], recs[2]}));
}

TEST_F(MaintenanceTest, SortOrdersByNameAndKeepsStocksTheIndexLacks) {
  // "Zeta" twice: the index knows only the first; upper case sorts before lower case.
  const auto recs = Stocks({"Zeta", "alpha", "Beta", "Zeta", "Übel"_cp});
  Open("ABC.024", recs);
  const int bells = harness_.console().Bells();
  SortStocks();
  EXPECT_EQ(harness_.console().Bells() - bells, 1);  // the rebuilt index meets "Zeta" twice again
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Exchange.currentStock, 0);
  EXPECT_EQ(Exchange.record, recs[2]);
  EXPECT_TRUE(Exchange.indexChanged);
  EXPECT_EQ(IndexLookup("Beta"), 0);
  EXPECT_EQ(IndexLookup("Übel"_cp), 3);
  EXPECT_EQ(Files(), (std::vector<std::string>{"ABC.024", "ABC.HSH"}));
  EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile({recs[2], recs[0], recs[1], recs[4], recs[3]}));
}

// A larger exchange with names that repeat, differ in case or carry umlauts, and a
// record changed in the cache but not yet written: sorting and deleting write exactly
// the expected file, and the index they leave is the one rebuilt from that file.
TEST_F(MaintenanceTest, SortAndDeleteOfALargerExchange) {
  std::mt19937 rng(17);
  const std::string letters = "aAbBzZ\x81\x9a";  // ü Ü in code page 437
  std::vector<StockRecord> recs;
  for (int i = 0; i < 300; ++i) {
    std::string name;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) name += letters[rng() % letters.size()];
    recs.push_back(SampleRecord(i));
    recs.back().SetName(name);
  }
  // The index as a rebuild from the loaded file leaves it, saved.
  auto rebuiltIndex = [&] {
    IndexBuild();
    IndexSave(Exchange.path, Exchange.fileName);
    return ReadAll(dir_.File("ABC.HSH"));
  };
  for (bool sort : {true, false}) {
    const std::string what = sort ? "sort" : "delete";
    Open("ABC.024", recs);
    std::vector<StockRecord> changed = recs;
    ReadStock(Exchange.record, 7);
    Exchange.record.Price(2, 1) = Real48(12.5);
    WriteStock(Exchange.record, 7);
    changed[7] = Exchange.record;
    std::vector<StockRecord> want;
    if (sort) {
      // The first stock of each name in name order, then the others in file order.
      std::vector<std::size_t> first, later;
      for (std::size_t i = 0; i < changed.size(); ++i) {
        bool seen = false;
        for (std::size_t f : first) seen = seen || changed[f].Name() == changed[i].Name();
        (seen ? later : first).push_back(i);
      }
      std::sort(first.begin(), first.end(), [&](auto a, auto b) { return changed[a].Name() < changed[b].Name(); });
      for (std::size_t i : first) want.push_back(changed[i]);
      for (std::size_t i : later) want.push_back(changed[i]);
      SortStocks();
    } else {
      // The first, the third and the last stock of the picker go.
      std::vector<std::string> names;
      for (const StockRecord& r : changed)
        if (IndexLookup(r.Name()) >= 0 && std::find(names.begin(), names.end(), r.Name()) == names.end())
          names.push_back(r.Name());
      std::sort(names.begin(), names.end());
      const std::vector<std::string> gone{names[0], names[3], names.back()};
      Pick(1), keys().Push(CharKey('j'));
      Pick(3), keys().Push(CharKey('j'));
      Pick(static_cast<int>(names.size()) - 2), keys().Push(CharKey('j'));
      keys().Push(tui::KeyEsc);
      for (const StockRecord& r : changed) {
        const bool deleted = std::find(gone.begin(), gone.end(), r.Name()) != gone.end() &&
                             IndexLookup(r.Name()) == static_cast<int>(&r - changed.data());
        if (!deleted) want.push_back(r);
      }
      DeleteStocks();
      AllKeysUsed();
    }
    IndexSave(Exchange.path, Exchange.fileName);
    const std::vector<std::uint8_t> index = ReadAll(dir_.File("ABC.HSH"));
    EXPECT_EQ(index, rebuiltIndex()) << what;
    EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile(want)) << what;
  }
}

// Stocks just added are only in the cache, beyond the end of the file, until the cache
// writes them back: sorting and deleting copy them all the same.
TEST_F(MaintenanceTest, SortAndDeleteTakeStocksNotYetInTheFile) {
  const auto recs = Stocks({"Delta", "Alpha", "Echo", "Beta", "Foxtrot", "Gamma"});
  for (bool sort : {true, false}) {
    const std::string what = sort ? "sort" : "delete";
    Open("ABC.024", {recs[0], recs[1], recs[2]});
    for (int n = 3; n < 6; ++n) {  // as adding stocks leaves them
      ASSERT_FALSE(IndexInsert(recs[static_cast<std::size_t>(n)], n));
      WriteStock(recs[static_cast<std::size_t>(n)], n);
      Exchange.lastStock = static_cast<std::int16_t>(n);
    }
    ASSERT_EQ(ReadAll(dir_.File("ABC.024")).size(), 3u * kRecordSize) << what;
    if (sort) {
      SortStocks();
      EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile({recs[1], recs[3], recs[0], recs[2], recs[4], recs[5]}));
    } else {
      Pick(3), keys().Push(CharKey('j'));  // Delta
      keys().Push(tui::KeyEsc);
      DeleteStocks();
      AllKeysUsed();
      EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile({recs[1], recs[2], recs[3], recs[4], recs[5]}));
    }
    EXPECT_TRUE(messages_.empty()) << what;
  }
}

TEST_F(MaintenanceTest, NewYearWritesNamesAndKindsWithoutPrices) {
  const auto recs = Stocks({"Eins", "Zwei", "Drei"});
  Open("ABC.989", recs);
  ReadStock(Exchange.record, 1);
  Exchange.currentStock = 1;
  const auto calendar1989 = calendar::CalendarTable;
  keys().Type("1990");
  keys().Push(tui::KeyEnter);
  NewYear();
  AllKeysUsed();
  EXPECT_TRUE(messages_.empty());
  std::vector<StockRecord> expected;
  for (const auto& r : recs) expected.push_back(NewStock(r.Name(), r.kind));
  EXPECT_EQ(ReadAll(dir_.File("ABC.990")), EncodedFile(expected));
  // The loaded exchange, its calendar and the record buffer are as before.
  EXPECT_EQ(Exchange.fileName, "ABC.989");
  EXPECT_EQ(calendar::CurrentYear, 1989);
  EXPECT_EQ(calendar::CalendarTable, calendar1989);
  EXPECT_EQ(Exchange.record, recs[1]);
  EXPECT_EQ(tui::HelpContext, 2);
  EXPECT_EQ(Files(), (std::vector<std::string>{"ABC.989", "ABC.990", "ABC.HSH"}));
}

TEST_F(MaintenanceTest, NewYearThatCannotBeWritten) {
  struct Case {
    const char* what;
    std::string typed;  // empty: Esc
    std::function<void()> fault;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"year that exists", "1989", [] {}, {9}},
      {"Esc", "", [] {}, {}},
      {"disk full", "1990", [] { dos::InjectFileFault(dos::FileOp::Write, ENOSPC, 1); }, {4}},
      // the critical-error box of a write-protected medium
      {"read-only directory", "1990", [] { dos::InjectFileFault(dos::FileOp::Create, EACCES, 1); }, {}},
      {"no year but a path", "1/..", [] {}, {11}},
  };
  const auto recs = Stocks({"Eins", "Zwei"});
  for (const Case& c : cases) {
    ClearMessages();
    Open("ABC.989", recs);
    if (c.typed.empty()) {
      keys().Push(tui::KeyEsc);
    } else {
      keys().Type(c.typed);
      keys().Push(tui::KeyEnter);
    }
    if (!c.messages.empty()) keys().Push(tui::KeyEsc);
    c.fault();
    NewYear();
    dos::ClearFileFaults();
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
    EXPECT_EQ(messages_, c.messages) << c.what;
    EXPECT_EQ(Files(), (std::vector<std::string>{"ABC.989", "ABC.HSH"})) << c.what;
    EXPECT_EQ(calendar::CurrentYear, 1989) << c.what;
    EXPECT_EQ(ClosedFile("ABC.989"), EncodedFile(recs)) << c.what;
  }
}

TEST_F(MaintenanceTest, MergeAppendsTheOtherExchangeAndRenamesClashingNames) {
  const auto mine = Stocks({"A", "B"});
  auto other = Stocks({"C", "B", "D"});
  for (auto& r : other) r.Price(2, 2) = Real48(77.0);
  WriteAll(dir_.File("XYZ.024"), EncodedFile(other));
  Open("ABC.024", mine);
  PickName("xyz");
  // "B" clashes: Esc and the unchanged name ask again, "A" clashes again (beep), "B2" is taken.
  keys().Push({tui::KeyEsc, tui::KeyEnter});
  keys().Type("A");
  keys().Push(tui::KeyEnter);
  keys().Type("B2");
  keys().Push(tui::KeyEnter);
  const int bells = harness_.console().Bells();
  MergeExchange();
  AllKeysUsed();
  EXPECT_EQ(harness_.console().Bells() - bells, 1);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Exchange.lastStock, 4);
  EXPECT_EQ(Exchange.currentStock, 4);
  EXPECT_EQ(Exchange.record, other[2]);
  EXPECT_EQ(IndexLookup("B2"), 3);
  EXPECT_EQ(IndexLookup("B"), 1);
  auto renamed = other[1];
  renamed.SetName("B2");
  // The index was saved after the rename, with the stocks entered so far.
  EXPECT_EQ(ReadAll(dir_.File("ABC.HSH")), IndexBytes({{"A", 0}, {"B", 1}, {"C", 2}, {"B2", 3}}, "024"));
  EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile({mine[0], mine[1], other[0], renamed, other[2]}));
  EXPECT_EQ(ReadAll(dir_.File("XYZ.024")), EncodedFile(other));
}

TEST_F(MaintenanceTest, MergeRefusals) {
  const auto mine = Stocks({"A", "B"});
  WriteAll(dir_.File("LEER.024"), {});
  WriteAll(dir_.File("XYZ.024"), EncodedFile(Stocks({"C", "D"})));
  struct Case {
    const char* what;
    std::function<void(MaintenanceTest&)> keys;
    std::vector<int> messages;
    int current;  // the stock in the record buffer afterwards
  };
  using T = MaintenanceTest;
  const Case cases[] = {
      {"itself", [](T& t) { t.PickName("abc"); }, {10}, 0},
      {"cancelled", [](T& t) { t.keys().Push(tui::KeyEsc); }, {10}, 0},
      {"no such exchange", [](T& t) { t.PickName("fehlt"); }, {10}, 0},
      {"empty exchange adds nothing", [](T& t) { t.PickName("leer"); }, {}, 1},
      {"too little room", [](T& t) { t.FreeBytes((5 + 0) * 2255), t.PickName("xyz"); }, {4}, 0},
  };
  for (const Case& c : cases) {
    ClearMessages();
    Open("ABC.024", mine);
    c.keys(*this);
    if (!c.messages.empty()) keys().Push(tui::KeyEsc);
    MergeExchange();
    DiskFreeOf = &dos::DiskFree;
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
    EXPECT_EQ(messages_, c.messages) << c.what;
    EXPECT_EQ(Exchange.lastStock, 1) << c.what;
    EXPECT_EQ(Exchange.record, mine[static_cast<std::size_t>(c.current)]) << c.what;
    EXPECT_EQ(calendar::CurrentYear, 2024) << c.what;
    EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile(mine)) << c.what;
  }
}

TEST_F(MaintenanceTest, RenameStock) {
  const auto recs = Stocks({"Alt", "Beta", "Gamma"});
  Open("ABC.024", recs);
  Pick(1);  // Alt
  keys().Type("Neu");
  keys().Push(tui::KeyEnter);
  Pick(1);  // Beta: "Gamma" is taken (beep, asked again), Esc keeps "Beta"
  keys().Type("Gamma");
  keys().Push({tui::KeyEnter, tui::KeyEsc, tui::KeyEsc});
  const int bells = harness_.console().Bells();
  RenameStock();
  AllKeysUsed();
  EXPECT_EQ(harness_.console().Bells() - bells, 1);
  EXPECT_EQ(tui::HelpContext, 2);
  EXPECT_EQ(Exchange.currentStock, 1);
  EXPECT_EQ(IndexLookup("Neu"), 0);
  EXPECT_EQ(IndexLookup("Alt"), -1);
  EXPECT_EQ(IndexLookup("Beta"), 1);
  EXPECT_EQ(IndexLookup("Gamma"), 2);
  auto renamed = recs[0];
  renamed.SetName("Neu");
  EXPECT_EQ(ClosedFile("ABC.024"), EncodedFile({renamed, recs[1], recs[2]}));
}

// A console whose script ends in a termination signal (SIGTERM) instead of a key.
struct Terminated : kurvan::testing::SteppingConsole {
  bool ReadKey(platform::KeyCode& key, int timeoutMs) override {
    if (KeysLeft() == 0 && timeoutMs != 0) {
      platform::RequestTermination(15);
      return false;
    }
    return SteppingConsole::ReadKey(key, timeoutMs);
  }
};

class TerminationTest : public MaintenanceTest {
 protected:
  TerminationTest() {
    platform::SetConsole(&console_);
    InitNameIndex();  // its end routine after the cache's, so that it runs first, as in the program
  }
  // Runs the command until the script ends, then the end routines as the signal does.
  void Terminate(const std::function<void()>& command) {
    EXPECT_THROW(command(), platform::HaltRequest);
    platform::RunExitChain();
    platform::RequestTermination(0);
    EXPECT_FALSE(Exchange.loaded);
  }
  Terminated console_;
};

// Ended while the user types a stock's new name: the index saved by the end routines
// still names that stock, as the file does, and loads without a rebuild.
TEST_F(TerminationTest, InsideTheNameFieldTheSavedIndexKeepsTheStock) {
  const auto recs = Stocks({"Alt", "Beta", "Gamma"});
  Open("ABC.024", recs);
  console_.Push(tui::KeyEnter);  // the picker: Alt
  console_.Type("Ne");           // half of the new name, then the signal
  Terminate(&RenameStock);
  EXPECT_EQ(ReadAll(dir_.File("ABC.024")), EncodedFile(recs));
  Exchange.loaded = true;  // as "Laden" finds it
  EXPECT_TRUE(ReadIndexOfExchange()) << "the saved index fits the file";
  EXPECT_EQ(IndexLookup("Alt"), 0);
  EXPECT_EQ(IndexCount(), 3);
  Exchange.loaded = false;
}

// Ended in the middle of deleting stocks (one marked, the picker up again): the index
// no longer names the marked stock while the file still holds its record, so it is not
// saved; the index file stays as it was and is rebuilt on the next load.
TEST_F(TerminationTest, AnIndexThatDoesNotFitTheFileIsNotSaved) {
  Open("ABC.024", Stocks({"Alt", "Beta", "Gamma"}));
  IndexSave(Exchange.path, Exchange.fileName);
  const auto before = ReadAll(dir_.File("ABC.HSH"));
  Exchange.indexChanged = true;
  console_.Push({tui::KeyEnter, CharKey('j')});  // Alt, "Wirklich löschen": J
  Terminate(&DeleteStocks);
  EXPECT_EQ(ReadAll(dir_.File("ABC.HSH")), before);
}

}  // namespace
}  // namespace kurvan::store::test
