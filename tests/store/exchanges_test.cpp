// Choosing, loading, creating and deleting exchanges: the result codes of the
// selection, the messages of the "Börse" commands, what stays loaded after a failure,
// when the name index is saved, and files of odd sizes and contents.
#include "store/screens/exchanges.h"

#include <cerrno>
#include <filesystem>
#include <functional>

#include "app/mainmenu.h"
#include "command_fixture.h"
#include "store/exchange_file.h"
#include "tui/strings.h"

namespace kurvan::store::test {
namespace {

using namespace platform::literals;
namespace dos = platform::dos;

// Each test queues its key presses first and then runs the command, which reads them from the
// queue. The order of the pushes must therefore match the order of the dialogs: the year field,
// then the file picker, then any message box.
class ExchangesTest : public CommandTest {
 protected:
  // Stock i is SampleRecord(i), named "AKTIE i", so three stocks give the names "AKTIE 0" to
  // "AKTIE 2" at the indexes 0 to 2. A count of 0 writes a file without records. Nothing is loaded
  // here.
  void WriteExchange(const std::string& file, int stocks) {
    std::vector<StockRecord> recs;
    for (int i = 0; i < stocks; ++i) recs.push_back(SampleRecord(i));
    WriteAll(dir_.File(file), EncodedFile(recs));
  }
  // "Laden" of a file of the current year by its name.
  void Load(const std::string& name) {
    // Without an argument the year field is left with the year it offers, so the file has to
    // belong to that year.
    Year();
    PickName(name);
    LoadExchangeCommand();
  }
  std::string Dir() const { return dir_.path() + "/"; }
};

// Calls SelectExchange directly, without the load command around it, to pin down what it leaves in
// the name, the path and the current year for each way out. The commands build on these values,
// also after a failure.
TEST_F(ExchangesTest, SelectionResults) {
  WriteExchange("ABC.024", 2);
  WriteExchange("ALT.987", 1);
  struct Case {
    const char* what;
    std::string fileName;
    std::function<void(ExchangesTest&)> keys;
    int result;
    std::string chosen;
    int year;
  };
  // The extension is made from the year: 2024 gives ".024" and 1987 gives ".987", while a typed
  // "20" stays as ".20" and means 2020. Result 0 is a file that exists and 2 one that does not;
  // the latter still returns its full name, which creating an exchange needs. The name left behind
  // differs by failure: "*" after a bad year, "*.024" after Esc in the year field, and empty after
  // Esc in the picker.
  const Case cases[] = {
      {"existing file", "", [](ExchangesTest& t) { t.Year(), t.PickName("abc"); }, 0, "ABC.024", 2024},
      {"missing file", "", [](ExchangesTest& t) { t.Year(), t.PickName("neu"); }, 2, "NEU.024", 2024},
      {"typed year", "", [](ExchangesTest& t) { t.Year("1987"), t.PickName("alt"); }, 0, "ALT.987", 1987},
      {"year of the loaded file", "ALT.987", [](ExchangesTest& t) { t.Year(), t.keys().Push(tui::KeyEnter); }, 0,
       "ALT.987", 1987},
      {"year below 1900", "", [](ExchangesTest& t) { t.Year("1899"); }, kSelectBadYear, "*", 2024},
      {"year above 2899", "", [](ExchangesTest& t) { t.Year("2900"); }, kSelectBadYear, "*", 2024},
      {"short year starting with 2", "", [](ExchangesTest& t) { t.Year("20"), t.PickName("kurz"); }, 2, "KURZ.20",
       2020},
      {"Esc in the year field", "", [](ExchangesTest& t) { t.keys().Push(tui::KeyEsc); }, kSelectCancelled, "*.024",
       2024},
      {"Esc in the file picker", "", [](ExchangesTest& t) { t.Year(), t.keys().Push(tui::KeyEsc); },
       kSelectCancelled, "", 2024},
      {"no exchange file: the typed extension stands", "", [](ExchangesTest& t) { t.Year(), t.PickName("x.y"); },
       kSelectNotExchange, "X.Y", 2024},
  };
  for (const Case& c : cases) {
    // Some cases change the global year (1987, 2020), so it is set again before each case;
    // otherwise the next one would be offered the wrong year.
    calendar::CurrentYear = 2024;
    std::string path = dir_.path() + "/";
    // A copy, because the selection writes its result into this argument. A name passed in also
    // decides the year on offer: "ALT.987" brings up 1987 although the current year is 2024.
    std::string name = c.fileName;
    c.keys(*this);
    const int r = SelectExchange(path, name, true);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(name, c.chosen) << c.what;
    EXPECT_EQ(path, Dir()) << c.what;
    EXPECT_EQ(calendar::CurrentYear, c.year) << c.what;
    EXPECT_EQ(tui::HelpContext, 2) << c.what;
    // A key left over means that a dialog did not appear, and it would be read by the next case.
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
  }
}

// Follows a load through to the screen: the record buffer holds the first stock, the name index
// answers, and the year is that of the file, not the one before.
TEST_F(ExchangesTest, LoadOpensTheExchangeAndTheStatusLineShowsIt) {
  WriteExchange("ABC.023", 3);
  Year("2023");
  PickName("abc");
  LoadExchangeCommand();
  AllKeysUsed();
  EXPECT_TRUE(Exchange.loaded);
  EXPECT_EQ(Exchange.fileName, "ABC.023");
  EXPECT_EQ(calendar::CurrentYear, 2023);
  EXPECT_EQ(Exchange.currentStock, 0);
  // Stock indexes count from 0, so three stocks end at 2. The status line counts from 1 and shows
  // the same state as "1:    3", each number right-aligned in five columns.
  EXPECT_EQ(Exchange.lastStock, 2);
  EXPECT_EQ(Exchange.record, SampleRecord(0));
  EXPECT_EQ(IndexLookup("AKTIE 2"), 2);
  EXPECT_TRUE(messages_.empty());
  app::DrawStatusLine("Hauptmenü"_cp);
  const std::string row = ScreenText(2);
  EXPECT_EQ(row.substr(27, 3), "ABC");
  EXPECT_EQ(row.substr(41, 4), "2023");
  EXPECT_EQ(row.substr(63, 17), "Aktie:    1:    3");
  EXPECT_NE(ScreenText(24).find("AKTIE 0"), std::string::npos);
}

// The same commands, reached through the menu's dispatcher. Loading leaves the menu as it is,
// while deleting asks for a reset.
TEST_F(ExchangesTest, TheMainMenuCarriesOutTheExchangeCommands) {
  WriteExchange("ABC.023", 3);
  Year("2023");
  PickName("abc");
  EXPECT_EQ(app::DispatchCommand(app::CmdLoad, 13), app::MenuAfter::Unchanged);
  AllKeysUsed();
  EXPECT_TRUE(Exchange.loaded);
  EXPECT_EQ(app::DispatchCommand(app::CmdDeleteYes, 13), app::MenuAfter::Reset);
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("ABC.023")));
}

// A load can fail at several stages, and after each of them the exchange loaded before must still
// be complete: name, path, year and last stock.
TEST_F(ExchangesTest, FailedLoadKeepsTheLoadedExchange) {
  WriteExchange("OLD.024", 2);
  WriteAll(dir_.File("BIG.024"), {});
  // The size is one record more than the highest number allowed: indexes 0 to kMaxStockIndex make
  // kMaxStockIndex + 1 stocks, and the file has room for kMaxStockIndex + 2.
  std::filesystem::resize_file(dir_.File("BIG.024"), (kMaxStockIndex + 2) * kRecordSize);  // sparse
  struct Case {
    const char* what;
    std::function<void(ExchangesTest&)> keys;
    int message;
  };
  // Message 1 stands for a missing file and 11 for a bad year. Cancelling, a name that is no
  // exchange and an oversized file share message 7.
  const Case cases[] = {
      {"name that does not exist", [](ExchangesTest& t) { t.Year("1987"), t.PickName("was"); }, 1},
      {"year outside 1900-2899", [](ExchangesTest& t) { t.Year("3000"); }, 11},
      {"Esc", [](ExchangesTest& t) { t.keys().Push(tui::KeyEsc); }, 7},
      {"no exchange file", [](ExchangesTest& t) { t.Year(), t.PickName("x.y"); }, 7},
      {"more than 10001 stocks", [](ExchangesTest& t) { t.Year(), t.PickName("big"); }, 7},
  };
  Load("old");
  ASSERT_TRUE(Exchange.loaded);
  for (const Case& c : cases) {
    ClearMessages();
    c.keys(*this);
    keys().Push(tui::KeyEsc);  // closes the message box
    LoadExchangeCommand();
    EXPECT_EQ(messages_, std::vector<int>{c.message}) << c.what;
    EXPECT_TRUE(Exchange.loaded) << c.what;
    EXPECT_EQ(Exchange.fileName, "OLD.024") << c.what;
    EXPECT_EQ(Exchange.path, Dir()) << c.what;
    // The selection itself leaves the typed year in place even when the file is missing, so in the
    // 1987 case the command has to put 2024 back.
    EXPECT_EQ(calendar::CurrentYear, 2024) << c.what;
    EXPECT_EQ(Exchange.lastStock, 1) << c.what;
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
  }
}

// A file without records brings message 5 and the state of no exchange: an empty name and -1 for
// both stock indexes, since 0 would mean a first stock.
TEST_F(ExchangesTest, EmptyFileIsNotLoaded) {
  WriteExchange("LEER.024", 0);
  Year();
  PickName("leer");
  keys().Push(tui::KeyEsc);
  LoadExchangeCommand();
  AllKeysUsed();
  EXPECT_EQ(messages_, std::vector<int>{5});
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_EQ(Exchange.fileName, "");
  EXPECT_EQ(Exchange.currentStock, -1);
  EXPECT_EQ(Exchange.lastStock, -1);
}

// Tracks the size and contents of ABC.HSH over four loads to show when the index in memory reaches
// the disk.
TEST_F(ExchangesTest, IndexIsSavedOnlyWhenAnotherExchangeTakesOver) {
  WriteExchange("ABC.024", 3);
  WriteExchange("XYZ.024", 1);
  Load("abc");  // no index file yet: built, and the (empty) file created
  ASSERT_TRUE(Exists("ABC.HSH"));
  EXPECT_EQ(ReadAll(dir_.File("ABC.HSH")).size(), 0u);
  Load("abc");  // the same exchange again: not saved first
  EXPECT_EQ(ReadAll(dir_.File("ABC.HSH")).size(), 0u);
  Load("xyz");
  // Loading XYZ pushes ABC out, and at that point its three names are written, together with the
  // year extension "024".
  EXPECT_EQ(ReadAll(dir_.File("ABC.HSH")), IndexBytes({{"AKTIE 0", 0}, {"AKTIE 1", 1}, {"AKTIE 2", 2}}, "024"));
  Load("abc");  // now read from its file
  // A rebuild would set this flag, so false shows that the index came from the file.
  EXPECT_FALSE(Exchange.indexChanged);
  EXPECT_EQ(IndexLookup("AKTIE 1"), 1);
  AllKeysUsed();
}

// Creating needs a name that is still free and a valid year. Each refusal gives message 2 and
// leaves the loaded exchange alone.
TEST_F(ExchangesTest, CreateRefusesWhatCannotBeANewExchange) {
  WriteExchange("OLD.024", 2);
  Load("old");
  struct Case {
    const char* what;
    std::function<void(ExchangesTest&)> keys;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"existing name", [](ExchangesTest& t) { t.Year(), t.PickName("old"); }, {2}},
      {"year outside 1900-2899", [](ExchangesTest& t) { t.Year("1800"); }, {2}},
      {"Esc", [](ExchangesTest& t) { t.keys().Push(tui::KeyEsc); }, {2}},
  };
  for (const Case& c : cases) {
    ClearMessages();
    c.keys(*this);
    keys().Push(tui::KeyEsc);
    CreateExchangeCommand();
    EXPECT_EQ(messages_, c.messages) << c.what;
    EXPECT_TRUE(Exchange.loaded) << c.what;
    EXPECT_EQ(Exchange.fileName, "OLD.024") << c.what;
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
  }
  // OLD.HSH comes from loading OLD.024; the refused attempts have added no file.
  EXPECT_EQ(Files(), (std::vector<std::string>{"OLD.024", "OLD.HSH"}));
}

// Here the selection succeeds and the failure comes later, when the new file is created. The old
// exchange must not have been given up by then.
TEST_F(ExchangesTest, CreateInADirectoryThatRefusesFilesKeepsTheLoadedExchange) {
  WriteExchange("OLD.024", 2);
  Load("old");
  struct Case {
    const char* what;
    int err;
    std::vector<int> messages;  // a hardware failure speaks through the critical-error dialog
  };
  // Both are a write-protected place: the critical-error box says so.
  const Case cases[] = {{"read-only directory", EACCES, {}}, {"write-protected disk", EROFS, {}}};
  for (const Case& c : cases) {
    ClearMessages();
    Year();
    PickName("neu");
    // Esc is queued just for an expected message box. Otherwise it would stay in the queue and
    // fail the check on leftover keys.
    if (!c.messages.empty()) keys().Push(tui::KeyEsc);
    dos::InjectFileFault(dos::FileOp::Create, c.err, 1);
    CreateExchangeCommand();
    EXPECT_EQ(messages_, c.messages) << c.what;
    EXPECT_TRUE(Exchange.loaded) << c.what;
    EXPECT_EQ(Exchange.fileName, "OLD.024") << c.what;
    EXPECT_FALSE(Exists("NEU.024")) << c.what;
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
  }
}

// ABC.023 has the same base name but another year, and must survive the deletion of ABC.024.
TEST_F(ExchangesTest, DeleteRemovesExchangeAndIndexAndLeavesNothingLoaded) {
  WriteExchange("ABC.024", 2);
  WriteExchange("ABC.023", 2);
  // The second pass runs without an index file, which must not stop the deletion. The exchange is
  // written anew in each pass because the one before deleted it.
  for (bool withIndex : {true, false}) {
    WriteExchange("ABC.024", 2);
    Load("abc");
    if (!withIndex) std::filesystem::remove(dir_.File("ABC.HSH"));
    ASSERT_EQ(Exists("ABC.HSH"), withIndex);
    DeleteExchangeCommand();
    EXPECT_EQ(Files(), std::vector<std::string>{"ABC.023"}) << withIndex;
    EXPECT_FALSE(Exchange.loaded);
    EXPECT_EQ(Exchange.fileName, "");
    // The directory is kept although nothing is loaded, so the next selection starts in the same
    // place.
    EXPECT_EQ(Exchange.path, Dir());
    EXPECT_EQ(Exchange.currentStock, -1);
    EXPECT_EQ(Exchange.lastStock, -1);
    EXPECT_EQ(IndexCount(), 0);
  }
  // The program goes on working: another exchange loads.
  Year("2023");
  PickName("abc");
  LoadExchangeCommand();
  EXPECT_TRUE(Exchange.loaded);
  AllKeysUsed();
}

// Loading must cope with damaged contents by ignoring or cutting them, and must not write to the
// exchange file.
TEST_F(ExchangesTest, OddFilesLoadWithoutHarm) {
  // A partial record at the end, a name length byte of 200 and an index file of noise.
  StockRecord longName = SampleRecord(1);
  std::vector<std::uint8_t> bytes = EncodedFile({SampleRecord(0), longName});
  // The second record starts at kRecordSize, and its first byte is the length of the name. 200 is
  // far more than the 20 characters a name can have.
  bytes[kRecordSize] = 200;
  bytes.resize(bytes.size() + 1000, 0x5A);
  WriteAll(dir_.File("ODD.024"), bytes);
  std::vector<std::uint8_t> noise(2 * 28);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
  WriteAll(dir_.File("ODD.HSH"), noise);
  Load("odd");
  AllKeysUsed();
  EXPECT_TRUE(Exchange.loaded);
  // The 1000 extra bytes are less than a record and do not count as a stock: two whole records
  // give 1 as the last index.
  EXPECT_EQ(Exchange.lastStock, 1);
  EXPECT_EQ(IndexCount(), 2);
  // "AKTIE 1" has 7 characters, and 13 zero bytes from the name field fill it up to 20.
  EXPECT_EQ(IndexLookup("AKTIE 1" + std::string(13, '\0')), 1);  // the name cut to 20 characters
  EXPECT_EQ(Files(), (std::vector<std::string>{"ODD.024", "ODD.HSH"}));
  EXPECT_EQ(ReadAll(dir_.File("ODD.024")), bytes);
}

// The index has the right number of entries, but both point to stock 0 and none to stock 1.
// Comparing counts would not reveal this.
TEST_F(ExchangesTest, IndexThatNamesOneStockTwiceIsRebuilt) {
  WriteExchange("ABC.024", 2);
  WriteAll(dir_.File("ABC.HSH"), IndexBytes({{"AKTIE 0", 0}, {"AKTIE 1", 0}}, "024"));
  Load("abc");
  AllKeysUsed();
  // The rebuilt index differs from its file, so it is marked for saving.
  EXPECT_TRUE(Exchange.indexChanged);
  EXPECT_EQ(IndexLookup("AKTIE 0"), 0);
  EXPECT_EQ(IndexLookup("AKTIE 1"), 1);
}

// Without an index file the load builds the index and tries to create the file. That failure must
// not undo the load, as the index in memory is complete.
TEST_F(ExchangesTest, LoadFromADirectoryThatTakesNoNewFiles) {
  WriteExchange("ABC.024", 2);
  Year();
  PickName("abc");
  dos::InjectFileFault(dos::FileOp::Create, EROFS, 1);  // the emptied index file of the rebuild
  LoadExchangeCommand();
  AllKeysUsed();
  EXPECT_TRUE(Exchange.loaded);
  EXPECT_EQ(IndexCount(), 2);
  EXPECT_EQ(Files(), std::vector<std::string>{"ABC.024"});
}

}  // namespace
}  // namespace kurvan::store::test
