/*
 * Exercises the in-memory index that maps stock names to record numbers through hash buckets, and
 * the file that keeps it beside an exchange. A typical test writes an exchange file, calls Select
 * to point the global Exchange at it, then builds, saves or loads the index and looks names up.
 * Loading checks the index file against the exchange and falls back to a rebuild from the records,
 * which Exchange.indexChanged makes visible. NameIndex and Exchange are shared globals, so a test
 * selects its exchange before it calls the index functions that use it.
 */
#include "store/nameindex.h"
#include "store/record_cache.h"
#include "store/screens/indexnotices.h"

#include <cerrno>
#include <functional>

#include "platform/memory.h"

#include "store_fixture.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::store::test {
namespace {

class NameIndexTest : public StoreTest {
 protected:
  NameIndexTest() {
    tui::InitScreen();
    tui::InitWindows();
    InitNameIndex();
  }
  ~NameIndexTest() override { platform::SetHeapSoftFail(false); }

  static StockRecord Named(const std::string& name) {
    StockRecord r;
    r.SetName(name);
    return r;
  }
  // Writes an exchange of the named stocks (without opening it).
  void WriteExchange(const std::string& file, const std::vector<std::string>& names) {
    std::vector<StockRecord> recs;
    for (auto& n : names) recs.push_back(Named(n));
    WriteAll(dir_.File(file), EncodedFile(recs));
  }
  // Sets only the fields the index code needs and opens no file. For zero stocks lastStock becomes
  // -1, the mark of an empty exchange.
  void Select(const std::string& file, int stocks) {
    Exchange.fileName = file;
    Exchange.lastStock = static_cast<std::int16_t>(stocks - 1);
  }
};

TEST_F(NameIndexTest, InsertRefusesTheSameNameOnlyAndKeepsBucketOrder) {
  // Both names consist of the same letters and share a bucket, so the checks below run along one
  // chain instead of two separate ones.
  EXPECT_EQ(NameHash("ABC"), NameHash("BCA"));
  EXPECT_FALSE(IndexInsert(Named("ABC"), 0));
  EXPECT_FALSE(IndexInsert(Named("BCA"), 1));
  EXPECT_FALSE(IndexInsert(Named("abc"), 2));  // case counts
  EXPECT_TRUE(Exchange.indexChanged);
  // True means the name was already there. The refused number 7 is not stored: the lookup that
  // follows still gives 0.
  EXPECT_TRUE(IndexInsert(Named("ABC"), 7));
  EXPECT_EQ(IndexLookup("ABC"), 0);
  EXPECT_EQ(IndexLookup("BCA"), 1);
  EXPECT_EQ(IndexLookup("abc"), 2);
  IndexNode* head = NameIndex[NameHash("ABC")];
  EXPECT_EQ(head->Name(), "ABC");
  EXPECT_EQ(head->next->Name(), "BCA");
  EXPECT_EQ(head->next->next->stockIndex, -1);  // the end node

  // IndexRemove takes no argument; it removes the name held in Exchange.record, which therefore
  // has to be set first.
  Exchange.record = Named("ABC");
  IndexRemove();
  EXPECT_EQ(IndexLookup("ABC"), -1);
  EXPECT_EQ(IndexLookup("BCA"), 1);
  EXPECT_EQ(IndexCount(), 2);
}

TEST_F(NameIndexTest, SaveWritesBucketOrderedRecordsAndLoadReadsThemBack) {
  WriteExchange("ABC.987", {"ZETA", "BCA", "ABC"});
  Select("ABC.987", 3);
  IndexBuild();
  IndexSave(Exchange.path, "ABC.987");
  auto bytes = ReadAll(dir_.File("ABC.HSH"));
  ASSERT_EQ(bytes.size(), 3u * kIndexRecordSize);
  // Records come bucket by bucket.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint8_t* r = bytes.data() + i * kIndexRecordSize;
    // Layout of a 28-byte record: bucket in byte 0, length-prefixed extension in 1 to 4, stock
    // number in 5 and 6, name length in 7, name from 8. The literal is split because "\x03987"
    // would be read as one long hex escape.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 1), 4), std::string("\x03" "987", 4));
    names.emplace_back(reinterpret_cast<const char*>(r + 8), r[7]);
    if (i > 0) {
      EXPECT_LE(bytes[(i - 1) * kIndexRecordSize], r[0]);
    }
  }
  std::uint8_t bucket = NameHash("BCA");
  const std::uint8_t* bca = nullptr;
  for (std::size_t i = 0; i < 3; ++i)
    if (names[i] == "BCA") bca = bytes.data() + i * kIndexRecordSize;
  ASSERT_NE(bca, nullptr);
  EXPECT_EQ(bca[0], bucket);
  // BCA is the second stock of the exchange, hence number 1, stored low byte first.
  EXPECT_EQ(bca[5] | (bca[6] << 8), 1);

  // Memory is emptied so that the lookups below can only succeed from what IndexLoad brings in.
  IndexClear();
  IndexLoad();
  EXPECT_FALSE(Exchange.indexChanged);  // taken from the file, not rebuilt
  EXPECT_EQ(IndexLookup("ZETA"), 0);
  EXPECT_EQ(IndexLookup("ABC"), 2);
}

TEST_F(NameIndexTest, AnIndexThatDoesNotFitItsExchangeIsRebuilt) {
  WriteExchange("ABC.987", {"EINS", "ZWEI"});
  WriteExchange("ABC.988", {"EINS", "ZWEI"});
  Select("ABC.987", 2);
  IndexBuild();
  IndexSave(Exchange.path, "ABC.987");
  const auto good = ReadAll(dir_.File("ABC.HSH"));

  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    const char* file;
  };
  // Offsets follow the 28-byte record. With two stocks the numbers 0 and 1 are valid, so 9 is out
  // of range. The duplicate case copies bytes 7 to 27, the first name with its length, to 35 = 28
  // + 7 in the second record. The first case spoils no byte: ABC.987 and ABC.988 share the index
  // file ABC.HSH, and only the stored extension tells them apart.
  const Case cases[] = {
      {"other year", [](auto&) {}, "ABC.988"},
      {"stock index out of range", [](auto& b) { b[5] = 9; }, "ABC.987"},
      {"negative stock index", [](auto& b) { b[5] = 0xFF, b[6] = 0xFF; }, "ABC.987"},
      {"bucket field wrong", [](auto& b) { b[0] ^= 1; }, "ABC.987"},
      {"name length above 20", [](auto& b) { b[7] = 200; }, "ABC.987"},
      {"same name twice", [](auto& b) { std::copy(b.begin() + 7, b.begin() + 28, b.begin() + 35); }, "ABC.987"},
      {"truncated", [](auto& b) { b.erase(b.end() - 3, b.end()); }, "ABC.987"},
  };
  for (const Case& c : cases) {
    auto bytes = good;
    c.spoil(bytes);
    WriteAll(dir_.File("ABC.HSH"), bytes);
    Select(c.file, 2);
    IndexLoad();
    EXPECT_TRUE(Exchange.indexChanged) << c.what;
    EXPECT_EQ(IndexCount(), 2) << c.what;
    EXPECT_EQ(IndexLookup("EINS"), 0) << c.what;
    EXPECT_EQ(IndexLookup("ZWEI"), 1) << c.what;
    // A rebuild beeps on a name it already holds, so entries left over from the rejected file
    // would ring here.
    EXPECT_EQ(harness_.console().Bells(), 0) << c.what;  // no stock counted twice
  }
}

// An index with the right count and year whose names point at other records (left by a
// sort that died before the index was rebuilt) is not used.
TEST_F(NameIndexTest, AnIndexNamingOtherRecordsIsRebuilt) {
  WriteExchange("ABC.987", {"EINS", "ZWEI", "DREI"});
  Select("ABC.987", 3);
  IndexBuild();
  IndexSave(Exchange.path, "ABC.987");
  struct Case {
    const char* what;
    std::vector<std::string> names;
  } cases[] = {
      {"records sorted", {"DREI", "EINS", "ZWEI"}},
      {"one record renamed", {"EINS", "ZWEI", "VIER"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the exchange is rewritten; ABC.HSH keeps the old names. Count and extension still
    // match, so the mismatch shows only when names are compared with the records.
    WriteExchange("ABC.987", c.names);
    IndexLoad();
    EXPECT_TRUE(Exchange.indexChanged);
    ASSERT_EQ(IndexCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(IndexLookup(c.names[static_cast<std::size_t>(i)]), i);
  }
}

TEST_F(NameIndexTest, RebuildBeepsForEverySecondStockOfAName) {
  WriteExchange("DUP.024", {"X", "Y", "X"});
  Select("DUP.024", 3);
  IndexLoad();  // no index file yet
  // X stands at 0 and 2: the first one keeps the name, the second only causes the beep, leaving
  // two entries for three stocks.
  EXPECT_EQ(IndexCount(), 2);
  EXPECT_EQ(IndexLookup("X"), 0);
  EXPECT_EQ(harness_.console().Bells(), 1);
}

TEST_F(NameIndexTest, EmptyExchangeHasAnEmptyIndexFile) {
  WriteExchange("LEER.024", {});
  Select("LEER.024", 0);
  IndexBuild();
  IndexSave(Exchange.path, "LEER.024");
  EXPECT_TRUE(std::filesystem::exists(dir_.File("LEER.HSH")));
  EXPECT_EQ(std::filesystem::file_size(dir_.File("LEER.HSH")), 0u);
}

TEST_F(NameIndexTest, AnEndOtherThanQuitSavesAChangedIndex) {
  WriteExchange("ABC.987", {"ALT"});
  Select("ABC.987", 1);
  // The fixture has already called InitNameIndex, so the chain is emptied before both modules
  // register again.
  platform::ClearExitChain();  // the modules' end routines in the program's order
  InitRecordCache();
  InitNameIndex();
  ASSERT_EQ(OpenExchangeFile(Exchange.file, dir_.File("ABC.987")), 0);
  Exchange.loaded = true;
  // Stock 0 renamed: the record waits in the cache, the index has the new name.
  Exchange.record = Named("ALT");
  // The old name must go while Exchange.record still holds it; afterwards the new name takes
  // number 0.
  IndexRemove();
  WriteStock(Named("NEU"), 0);
  IndexInsert(Named("NEU"), 0);
  platform::RunExitChain();
  auto bytes = ReadAll(dir_.File("ABC.HSH"));
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kIndexRecordSize));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 8), bytes[7]), "NEU");
  EXPECT_EQ(ReadAll(dir_.File("ABC.987")), EncodedFile({Named("NEU")})) << "the record is in the file";
}

// The index can always be rebuilt: a save that fails is told and the program goes on,
// with the previous index file whole and no temporary file left.
TEST_F(NameIndexTest, AFailedSaveKeepsTheOldIndexAndEndsNothing) {
  WriteExchange("ABC.987", {"EINS", "ZWEI"});
  Select("ABC.987", 2);
  IndexBuild();
  IndexSave(Exchange.path, "ABC.987");
  const auto old = ReadAll(dir_.File("ABC.HSH"));
  // Memory now holds three names and the file two, so an overwritten file would differ from the
  // saved bytes.
  IndexInsert(Named("DREI"), 2);
  Exchange.lastStock = 2;
  struct Case {
    const char* what;
    std::function<void()> spoil;
    IndexSaved result;
  } cases[] = {
      {"the directory takes no new file",
       [] { platform::dos::InjectFileFault(platform::dos::FileOp::Create, EACCES); }, IndexSaved::kFailed},
      {"the disk fills while writing", [] { platform::dos::InjectFileFault(platform::dos::FileOp::Write, ENOSPC); },
       IndexSaved::kNoRoom},
      {"the new file cannot take the old one's place",
       [] { platform::dos::InjectFileFault(platform::dos::FileOp::Rename, EACCES); }, IndexSaved::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    EXPECT_EQ(WriteIndexFile(Exchange.path, "ABC.987"), c.result);
    // Lifted before the checks, so that an unused fault cannot strike the next case.
    platform::dos::ClearFileFaults();
    EXPECT_EQ(ReadAll(dir_.File("ABC.HSH")), old);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("ABC.$HS")));
  }
  {
    SCOPED_TRACE("the index name is taken by a directory");
    std::filesystem::remove(dir_.File("ABC.HSH"));
    std::filesystem::create_directory(dir_.File("ABC.HSH"));
    // The key must be waiting before the call, because the message takes one. No key left
    // afterwards proves that the message appeared.
    harness_.console().Push(tui::KeyEsc);
    IndexSave(Exchange.path, "ABC.987");  // tells the user and returns
    EXPECT_EQ(harness_.console().KeysLeft(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dir_.File("ABC.HSH")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("ABC.$HS")));
  }
}

TEST(IndexFitsOnDisk, KeepsAReserveOfTenRecords) {
  // 28 * 13 = 364 bytes: three records for stocks 0 to 2 plus ten in reserve. One byte less is
  // refused, and so is a negative amount of free space.
  EXPECT_TRUE(IndexFitsOnDisk(28 * 13, 2));
  EXPECT_FALSE(IndexFitsOnDisk(28 * 13 - 1, 2));
  EXPECT_FALSE(IndexFitsOnDisk(-1, 0));
}

}  // namespace
}  // namespace kurvan::store::test
