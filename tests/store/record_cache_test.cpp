// The record cache: slots, pages, directory, victim rotation, page switching
// for the three backings, ReadStock / WriteStock / CloseExchange, the choice of backing,
// the end routine.
#include "store/record_cache.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "platform/video.h"
#include "store/exchange_file.h"
#include "store/extended_memory.h"
#include "store_fixture.h"

namespace kurvan::store::test {
namespace {

namespace dos = platform::dos;

// Counts of the machine services the cache uses, taken by wrapping the vectors.
int g_blockMoves = 0;
// Grows with each mapping call while the wrapper is installed; a test clears it before the
// accesses it wants to observe.
std::vector<std::pair<int, int>> g_emsMaps;  // (physical, logical)
// Counts function 0x87, the block move, and passes every call on to the real service, so pages are
// still copied while being counted.
void CountingInt15(platform::Regs& r) {
  if (r.ah() == 0x87) ++g_blockMoves;
  platform::BiosSystemService(r);
}
// Logs function 0x44, the page mapping, before handing the call on, because the service gets the
// same register block and may change it.
void CountingInt67(platform::Regs& r) {
  if (r.ah() == 0x44) g_emsMaps.emplace_back(r.al(), r.bx);
  platform::ExpandedMemoryService(r);
}

// Fixture for tests that set up a machine, start the cache on it and inspect the slot directory.
// Pages count from 0 and slots from 1, so the first entry is CacheDirectoryEntry(1, 0).
class CacheTest : public StoreTest {
 protected:
  // Configures the machine and initialises extended memory and the cache.
  void StartCache(std::size_t xmsKB, long emsPages, bool heapArgument = false) {
    // The order matters: memory, driver and program arguments must be in place before
    // InitExtendedMemory and InitRecordCache look at them, since the backing and the page count
    // are settled there.
    platform::InitXmsArena(xmsKB);
    platform::InitEmsDriver(emsPages);
    platform::SetProgramArgs(heapArgument ? std::vector<std::string>{"heap"} : std::vector<std::string>{});
    InitExtendedMemory();
    InitRecordCache();
  }

  // Every directory entry, checked against the invariant: filled in order, a free entry
  // never followed by a used one, every stock at most once.
  void CheckDirectoryInvariant() {
    // Walks page by page and slot by slot, the order in which slots are filled. seenFree is not
    // reset between pages, so a free slot on page 0 forbids a used one on page 1 too.
    const int pages = RecordCacheStatus().pageCount;
    bool seenFree = false;
    std::set<int> seen;
    for (int p = 0; p < kMaxPages; ++p) {
      for (int s = 1; s <= kSlotsPerPage; ++s) {
        const int e = CacheDirectoryEntry(s, p);
        if (p >= pages) {
          ASSERT_EQ(e, -1) << "page " << p << " slot " << s << " beyond the page count";
          continue;
        }
        if (e == -1) {
          seenFree = true;
        } else {
          ASSERT_FALSE(seenFree) << "used entry after a free one at page " << p << " slot " << s;
          ASSERT_TRUE(seen.insert(e).second) << "stock " << e << " twice";
        }
      }
    }
  }

  // Looks at all kMaxPages pages, including those beyond the current page count, whose entries
  // must be -1 as well.
  bool DirectoryEmpty() {
    for (int p = 0; p < kMaxPages; ++p)
      for (int s = 1; s <= kSlotsPerPage; ++s)
        if (CacheDirectoryEntry(s, p) != -1) return false;
    return true;
  }

  int Bells() { return harness_.console().Bells(); }
};

// ---- choice of backing -----------------------------------------------------------------

TEST_F(CacheTest, DefaultMachineUsesSixteenExtendedPages) {
  // Memory for far more pages is there, yet the count stops at 16. The blocks take 16 * 16512 =
  // 264192 bytes, and with 24 more bytes gone, 3837 full KB of the 4096 stay free.
  StartCache(4096, platform::kEmsNone);
  const CacheStatus s = RecordCacheStatus();
  EXPECT_EQ(s.backing, kBackingExtended);
  EXPECT_EQ(s.pageCount, 16);
  EXPECT_EQ(s.currentPage, 0);
  EXPECT_EQ(s.victimPage, 0);
  EXPECT_EQ(s.victimSlot, 1);
  EXPECT_FALSE(s.pageModified);
  EXPECT_TRUE(DirectoryEmpty());
  // 16 blocks of 16 KB claimed with the RAM-disk scheme (16 x 16512 bytes).
  EXPECT_EQ(FreeExtendedKB(), (4096 * 1024 - 16 * 16512 - 24) / 1024);
}

TEST_F(CacheTest, ChoiceOfBacking) {
  struct Case {
    const char* name;
    std::size_t xmsKB;
    long emsPages;
    bool heap;
    int dosMajor;
    std::uint8_t model;
    int backing;
    int pages;
  };
  // Backing 0 is conventional, 1 expanded, 2 extended memory. Extended pages follow from the size
  // less 24 bytes, divided by 16512: 64 KB give 65512 / 16512 = 3 pages, 256 KB give 15. 17 KB
  // would hold one block by that sum, but 16 KB reported free are not enough. When both kinds
  // exist the larger wins: 64 expanded pages are 1024 KB, less than 4096 but more than 512.
  const Case cases[] = {
      {"no extended, no expanded memory", 0, platform::kEmsNone, false, 3, 0xFC, 0, 1},
      {"HEAP argument", 4096, platform::kEmsNone, true, 3, 0xFC, 0, 1},
      {"HEAP argument with expanded memory", 0, 16, true, 3, 0xFC, 0, 1},
      {"64 KB extended: 63 KB free, 3 pages", 64, platform::kEmsNone, false, 3, 0xFC, 2, 3},
      {"256 KB extended: 15 pages", 256, platform::kEmsNone, false, 3, 0xFC, 2, 15},
      {"17 KB extended: 16 KB free, no page", 17, platform::kEmsNone, false, 3, 0xFC, 0, 1},
      {"18 KB extended: one page", 18, platform::kEmsNone, false, 3, 0xFC, 2, 1},
      {"expanded only: 8 of 20 pages", 0, 20, false, 3, 0xFC, 1, 8},
      {"expanded only: 5 pages", 0, 5, false, 3, 0xFC, 1, 5},
      {"expanded only: 1 page is too little", 0, 1, false, 3, 0xFC, 0, 1},
      {"expanded with 0 pages and extended", 4096, 0, false, 3, 0xFC, 2, 16},
      {"extended larger than expanded", 4096, 64, false, 3, 0xFC, 2, 16},
      {"expanded larger than extended", 512, 64, false, 3, 0xFC, 1, 8},
      {"DOS 4: no extended memory", 4096, platform::kEmsNone, false, 4, 0xFC, 0, 1},
      {"DOS 4 with expanded memory", 4096, 8, false, 4, 0xFC, 1, 8},
      {"not an AT (model 0xFE)", 4096, platform::kEmsNone, false, 3, 0xFE, 0, 1},
  };
  for (const Case& c : cases) {
    // Each case starts from a reset machine. DOS version and model byte come after the reset and
    // before StartCache, which depends on them. The exit chain is emptied because every
    // InitRecordCache registers its end routine again.
    platform::ResetMachine();
    platform::SetDosVersion(static_cast<std::uint8_t>(c.dosMajor), 30);
    platform::SetBiosModelByte(c.model);
    platform::ClearExitChain();
    StartCache(c.xmsKB, c.emsPages, c.heap);
    const CacheStatus s = RecordCacheStatus();
    EXPECT_EQ(s.backing, c.backing) << c.name;
    EXPECT_EQ(s.pageCount, c.pages) << c.name;
  }
}

TEST_F(CacheTest, ExpandedDriverThatReportsAFaultIsNotUsed) {
  platform::InitEmsDriver(16);
  platform::SetEmsStatus(0x80);
  // This much extended memory would give 16 pages on its own; the faulty expanded driver keeps it
  // from being used as well.
  platform::InitXmsArena(4096);
  InitExtendedMemory();
  InitRecordCache();
  // Present but not working: neither backing rule applies; the cache stays in
  // conventional memory.
  EXPECT_EQ(RecordCacheStatus().backing, kBackingConventional);
  EXPECT_EQ(RecordCacheStatus().pageCount, 1);
}

TEST_F(CacheTest, FailedExpandedAllocationIsNotCounted) {
  platform::InitXmsArena(0);
  platform::InitEmsDriver(16);
  // The driver still offers its 16 pages, so the cache chooses expanded memory and only finds out
  // at the allocation that it gets none.
  platform::SetEmsAllocationFails(true);
  InitExtendedMemory();
  InitRecordCache();
  EXPECT_EQ(RecordCacheStatus().backing, kBackingConventional);
  EXPECT_EQ(RecordCacheStatus().pageCount, 1);
  // The failed attempt must not leave a handle open, since nothing would use it.
  EXPECT_EQ(platform::EmsOpenHandles(), 0u);
  // Ten stocks against the seven slots of the single page, so the fallback has to evict records
  // and not merely hold them.
  LoadExchange(10);
  StockRecord r;
  for (int i = 0; i < 10; ++i) {
    ReadStock(r, i);
    EXPECT_EQ(r, SampleRecord(i));
  }
}

TEST_F(CacheTest, FailedExtendedBlocksAreNotCounted) {
  // A Microsoft control block with 93 of its 95 entries used: plenty of free KB, but only
  // two blocks can still be entered in its table.
  platform::InitXmsArena(4096);
  std::uint8_t* x = platform::XmsArenaData();
  // The signature makes InitExtendedMemory take the arena as already managed, so the cache has to
  // enter its blocks in the table built here.
  std::memcpy(x, "MICROSOFT EMM CTRL", 18);
  x[0x34] = 0x00;
  x[0x35] = 0x0C;  // 3072 KB free
  // Entries are 10 bytes long from offset 0x40, with the address in bytes 4 to 7, low byte first,
  // and the size in KB from byte 8. The 93 blocks follow each other without gaps, starting 1 KB
  // into the arena, directly behind the control block.
  for (int i = 0; i < 93; ++i) {
    std::uint8_t* e = x + 0x40 + 10 * i;
    const std::uint32_t address = 0x100000 + 1024 + static_cast<std::uint32_t>(i) * 1024;
    e[4] = static_cast<std::uint8_t>(address);
    e[5] = static_cast<std::uint8_t>(address >> 8);
    e[6] = static_cast<std::uint8_t>(address >> 16);
    e[7] = static_cast<std::uint8_t>(address >> 24);
    e[8] = 1;  // 1 KB each
  }
  InitExtendedMemory();
  InitRecordCache();
  EXPECT_EQ(RecordCacheStatus().backing, kBackingExtended);
  EXPECT_EQ(RecordCacheStatus().pageCount, 2);
  // The two pages work: 14 records stay cached, the 15th evicts the first.
  LoadExchange(20);
  StockRecord r;
  // Two pages of seven slots hold stocks 0 to 13 exactly; stock 13 sits in the last slot, number 7
  // of page 1.
  for (int i = 0; i < 14; ++i) ReadStock(r, i);
  EXPECT_EQ(CacheDirectoryEntry(1, 0), 0);
  EXPECT_EQ(CacheDirectoryEntry(7, 1), 13);
  ReadStock(r, 14);
  EXPECT_EQ(CacheDirectoryEntry(1, 0), 14);
  // Twenty stocks do not fit in 14 slots, so this pass moves records through both pages and checks
  // that none comes back damaged.
  for (int i = 0; i < 20; ++i) {
    ReadStock(r, i);
    EXPECT_EQ(r, SampleRecord(i));
  }
}

// ---- the cases that matter ---------------------------------------------------------------

TEST_F(CacheTest, HeapCachesSevenRecords) {
  // With the "heap" argument the cache has one page and no copies to extended memory, so every
  // eviction shows directly in the file counts.
  StartCache(4096, platform::kEmsNone, /*heap=*/true);
  ASSERT_EQ(RecordCacheStatus().backing, kBackingConventional);
  LoadExchange(10);
  dos::ResetFileIoCounts();
  StockRecord r;
  for (int i = 0; i <= 6; ++i) {
    ReadStock(r, i);
    EXPECT_EQ(r, SampleRecord(i));
    EXPECT_EQ(CacheDirectoryEntry(i + 1, 0), i);
  }
  // One read per miss: seven stocks, seven reads, and the page is full.
  EXPECT_EQ(dos::FileIoCounts().reads, 7u);
  ReadStock(r, 7);  // evicts stock 0
  EXPECT_EQ(r, SampleRecord(7));
  EXPECT_EQ(CacheDirectoryEntry(1, 0), 7);
  EXPECT_EQ(dos::FileIoCounts().writes, 0u);  // nothing was dirty
  EXPECT_EQ(dos::FileIoCounts().reads, 8u);
  // Stocks 1..7 are cached (no file access); stock 0 comes from the file again.
  for (int i = 1; i <= 7; ++i) ReadStock(r, i);
  // The count stays at 8, which shows that stocks 1 to 7 were all served from the page.
  EXPECT_EQ(dos::FileIoCounts().reads, 8u);
  ReadStock(r, 0);
  EXPECT_EQ(r, SampleRecord(0));
  EXPECT_EQ(dos::FileIoCounts().reads, 9u);
  EXPECT_EQ(CacheDirectoryEntry(2, 0), 0);  // it took the next victim slot
  CheckDirectoryInvariant();
}

TEST_F(CacheTest, RepeatedWritesUseOneSlotAndReachTheFileOnce) {
  StartCache(4096, platform::kEmsNone, /*heap=*/true);
  LoadExchange(10);
  dos::ResetFileIoCounts();
  // The first write takes slot 1, the other four find stock 3 there and replace it in place.
  // Version 5 is the one that must survive.
  for (int v = 1; v <= 5; ++v) WriteStock(SampleRecord(3, v), 3);
  EXPECT_EQ(CacheDirectoryEntry(1, 0), 3);
  EXPECT_EQ(CacheDirectoryEntry(2, 0), -1);
  EXPECT_EQ(dos::FileIoCounts().writes, 0u);
  EXPECT_EQ(dos::FileIoCounts().reads, 0u);  // a write of an uncached stock does not read it
  StockRecord r;
  ReadStock(r, 3);
  EXPECT_EQ(r, SampleRecord(3, 5));
  // Six more stocks fill the page; the seventh reuses stock 3's slot and writes it.
  for (int i = 4; i <= 9; ++i) ReadStock(r, i);
  EXPECT_EQ(dos::FileIoCounts().writes, 0u);
  ReadStock(r, 0);
  EXPECT_EQ(dos::FileIoCounts().writes, 1u);
  // The exchange is still open here: the evicted record has to be in the file without waiting for
  // CloseExchange.
  auto bytes = ReadAll(dir_.File("TEST.024"));
  StockRecord inFile;
  DecodeRecord(bytes.data() + 3 * kRecordSize, inFile);
  EXPECT_EQ(inFile, SampleRecord(3, 5));
  CloseExchange(Exchange.loaded);
  EXPECT_EQ(dos::FileIoCounts().writes, 1u);  // nothing else was dirty
}

TEST_F(CacheTest, CloseExchangeWritesEverythingAndEmptiesTheDirectory) {
  StartCache(4096, platform::kEmsNone);
  LoadExchange(200);
  StockRecord r;
  // 67 stocks are written and 67 others read, together 134 for 112 slots. Some changed records
  // therefore reach the file by eviction and the rest only through CloseExchange; both ways must
  // give the same file.
  for (int i = 0; i < 200; i += 3) WriteStock(SampleRecord(i, 7), i);
  for (int i = 1; i < 200; i += 3) ReadStock(r, i);
  EXPECT_FALSE(DirectoryEmpty());
  CloseExchange(Exchange.loaded);
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_FALSE(Exchange.file.IsOpen());
  EXPECT_TRUE(DirectoryEmpty());
  const CacheStatus s = RecordCacheStatus();
  EXPECT_EQ(s.victimPage, 0);
  EXPECT_EQ(s.victimSlot, 1);
  EXPECT_EQ(s.currentPage, 0);
  EXPECT_FALSE(s.pageModified);
  auto bytes = ReadAll(dir_.File("TEST.024"));
  ASSERT_EQ(bytes.size(), 200 * kRecordSize);
  for (int i = 0; i < 200; ++i) {
    DecodeRecord(bytes.data() + static_cast<std::size_t>(i) * kRecordSize, r);
    // Multiples of 3 carry version 7. The others, whether read or never touched, must be as they
    // were.
    EXPECT_EQ(r, i % 3 == 0 ? SampleRecord(i, 7) : SampleRecord(i)) << i;
  }
  // The next read of any stock comes from the file.
  ASSERT_EQ(OpenExchangeFile(Exchange.file, Exchange.path + "TEST.024"), 0);
  Exchange.loaded = true;
  // The count starts after the reopening, so the single read expected below belongs to ReadStock.
  // A directory entry left over from before the close would give none.
  dos::ResetFileIoCounts();
  ReadStock(r, 3);
  EXPECT_EQ(r, SampleRecord(3, 7));
  EXPECT_EQ(dos::FileIoCounts().reads, 1u);
  // With loaded false CloseExchange does nothing.
  bool notLoaded = false;
  // The argument decides, not Exchange.loaded: the file stays open and stock 3 stays in its slot.
  CloseExchange(notLoaded);
  EXPECT_TRUE(Exchange.file.IsOpen());
  EXPECT_EQ(CacheDirectoryEntry(1, 0), 3);
}

// Valid numbers run from 0 to 10000. Anything else rings once per call and leaves the caller's
// record, the directory and the file alone.
TEST_F(CacheTest, IndexOutOfRangeBeepsWithoutFileAccess) {
  StartCache(4096, platform::kEmsNone);
  LoadExchange(5);
  dos::ResetFileIoCounts();
  StockRecord r = SampleRecord(42);
  const int bells = Bells();
  ReadStock(r, 10001);
  EXPECT_EQ(Bells(), bells + 1);
  ReadStock(r, -1);
  EXPECT_EQ(Bells(), bells + 2);
  WriteStock(r, 10001);
  WriteStock(r, -1);
  EXPECT_EQ(Bells(), bells + 4);
  EXPECT_EQ(r, SampleRecord(42));
  EXPECT_TRUE(DirectoryEmpty());
  const auto io = dos::FileIoCounts();
  EXPECT_EQ(io.reads + io.writes + io.seeks, 0u);
  // Index 10000 is accepted.
  WriteStock(r, 10000);
  // The exchange has only five stocks, yet number 10000 is no error: the limit is fixed, and the
  // write just goes into a slot.
  EXPECT_EQ(Bells(), bells + 4);
  EXPECT_EQ(CacheDirectoryEntry(1, 0), 10000);
}

TEST_F(CacheTest, ReadAtOrPastTheEndIsARunTimeError) {
  StartCache(4096, platform::kEmsNone);
  LoadExchange(3);
  StockRecord r = SampleRecord(42);
  try {
    // Stocks 0 to 2 exist, so 3 is the first number past the end. It passes the range check and
    // fails at the file, with code 100 instead of a beep.
    ReadStock(r, 3);
    ADD_FAILURE() << "no run-time error";
  } catch (const platform::RunTimeErrorEx& e) {
    EXPECT_EQ(e.code, 100);
  }
  EXPECT_EQ(r, SampleRecord(42));  // never garbage
  // The highest accepted number fails the same way, far behind the end of the file.
  EXPECT_THROW(ReadStock(r, 10000), platform::RunTimeErrorEx);
  EXPECT_EQ(r, SampleRecord(42));
}

TEST_F(CacheTest, PartialRecordAtTheEndIsNeverRead) {
  StartCache(4096, platform::kEmsNone);
  auto bytes = EncodedFile({SampleRecord(0), SampleRecord(1)});
  // 1000 bytes are less than one record of 2255, so the file holds two whole records and a torn
  // third one.
  bytes.resize(bytes.size() + 1000, 0x55);
  WriteAll(dir_.File("TEIL.024"), bytes);
  ASSERT_EQ(OpenExchangeFile(Exchange.file, dir_.File("TEIL.024")), 0);
  Exchange.loaded = true;
  StockRecord r;
  ReadStock(r, 1);
  EXPECT_EQ(r, SampleRecord(1));
  // Stock 2 would start inside the file, but its record is incomplete, so it counts as past the
  // end.
  EXPECT_THROW(ReadStock(r, 2), platform::RunTimeErrorEx);
}

TEST_F(CacheTest, FailingWriteIsARunTimeError) {
  StartCache(4096, platform::kEmsNone, /*heap=*/true);
  LoadExchange(10);
  // Seven changed records fill the only page without touching the file. The fault set afterwards
  // therefore meets the first eviction and nothing before it.
  for (int i = 0; i < 7; ++i) WriteStock(SampleRecord(i, 1), i);
  dos::InjectFileFault(dos::FileOp::Write, ENOSPC);
  try {
    WriteStock(SampleRecord(7, 1), 7);  // evicts dirty stock 0
    ADD_FAILURE() << "no run-time error";
  } catch (const platform::RunTimeErrorEx& e) {
    // A failed write gives code 101, a read past the end 100.
    EXPECT_EQ(e.code, 101);
  }
}

// ---- rotation and page switching --------------------------------------------------------

TEST_F(CacheTest, VictimRotationOverAllSlotsOfAllPages) {
  StartCache(4096, platform::kEmsNone);
  ASSERT_EQ(RecordCacheStatus().pageCount, 16);
  LoadExchange(300);
  StockRecord r;
  // After stock i, i + 1 slots are used and the victim is the next one. Stock 6 fills page 0 and
  // moves the victim to page 1, slot 1; stock 111 fills the last slot and brings it back to page
  // 0, slot 1.
  for (int i = 0; i < 112; ++i) {
    ReadStock(r, i);
    const CacheStatus s = RecordCacheStatus();
    EXPECT_EQ(s.victimPage, (i + 1) / 7 % 16) << i;
    EXPECT_EQ(s.victimSlot, (i + 1) % 7 + 1) << i;
  }
  for (int p = 0; p < 16; ++p)
    for (int s = 1; s <= 7; ++s) EXPECT_EQ(CacheDirectoryEntry(s, p), p * 7 + s - 1);
  // Use does not matter: stock 0 is read again and still goes first.
  ReadStock(r, 0);
  // Slot 1 of page 0 is next in turn, so stock 112 displaces stock 0 although that was used a
  // moment ago. Reading stock 0 once more then takes slot 2 and displaces stock 1.
  ReadStock(r, 112);
  EXPECT_EQ(CacheDirectoryEntry(1, 0), 112);
  ReadStock(r, 0);
  EXPECT_EQ(CacheDirectoryEntry(2, 0), 0);
  EXPECT_EQ(r, SampleRecord(0));
  CheckDirectoryInvariant();
}

TEST_F(CacheTest, AccessesWithinOnePageCostNoCopy) {
  StartCache(4096, platform::kEmsNone);
  LoadExchange(30);
  // Installed after StartCache, so that the initialisation runs on the plain service.
  platform::SetVector(0x15, &CountingInt15);
  StockRecord r;
  for (int i = 0; i < 14; ++i) ReadStock(r, i);  // pages 0 and 1
  g_blockMoves = 0;
  for (int k = 0; k < 5; ++k)
    for (int i = 7; i < 14; ++i) ReadStock(r, i);  // page 1, the current page
  EXPECT_EQ(g_blockMoves, 0);
  ReadStock(r, 0);  // page 0: store the modified page 1, load page 0
  // Page 1 counts as modified although no stock was written: records read from the file were
  // entered in it, and dropping the page would lose them.
  EXPECT_EQ(g_blockMoves, 2);
  ReadStock(r, 1);
  EXPECT_EQ(g_blockMoves, 2);
  ReadStock(r, 8);  // page 0 was not modified since it came in: one load only
  // The hit on stock 1 did not mark page 0 as modified, so it can be dropped without a copy.
  EXPECT_EQ(g_blockMoves, 3);
}

TEST_F(CacheTest, ExpandedPagesStoreThroughPhysicalPageZeroAndLoadThroughOne) {
  StartCache(0, 8);
  ASSERT_EQ(RecordCacheStatus().backing, kBackingExpanded);
  ASSERT_EQ(RecordCacheStatus().pageCount, 8);
  // The cache has claimed all eight pages the driver had.
  EXPECT_EQ(platform::EmsFreePagesNow(), 0u);
  LoadExchange(100);
  platform::SetVector(0x67, &CountingInt67);
  g_emsMaps.clear();
  StockRecord r;
  // Stock 7 is the eighth record and needs page 1, so page 0 has to be stored first.
  for (int i = 0; i < 8; ++i) ReadStock(r, i);  // page 0, then page 1
  ASSERT_EQ(g_emsMaps.size(), 1u);
  EXPECT_EQ(g_emsMaps[0], std::make_pair(0, 0));  // store page 0; page 1 was never stored: nothing to load
  ReadStock(r, 0);
  ASSERT_EQ(g_emsMaps.size(), 3u);
  EXPECT_EQ(g_emsMaps[1], std::make_pair(0, 1));  // store page 1
  EXPECT_EQ(g_emsMaps[2], std::make_pair(1, 0));  // load page 0
  // 100 stocks exceed the 56 slots of eight pages, so every page is stored and loaded again with
  // real contents.
  for (int i = 0; i < 100; ++i) {
    ReadStock(r, i);
    ASSERT_EQ(r, SampleRecord(i));
  }
}

// ---- every backing against a model -------------------------------------------------------

struct BackingCase {
  const char* name;
  std::size_t xmsKB;
  long emsPages;
  bool heap;
  int backing;
};

// GoogleTest finds this function by its name and prints the case name in messages; without it the
// struct would appear as raw bytes.
void PrintTo(const BackingCase& c, std::ostream* os) { *os << c.name; }

// Joins the machine set-up of CacheTest with a parameter, so that one test body runs once for each
// backing listed below.
class CacheBackingTest : public CacheTest, public ::testing::WithParamInterface<BackingCase> {};

TEST_P(CacheBackingTest, RandomReadsAndWritesMatchAModel) {
  const BackingCase& c = GetParam();
  StartCache(c.xmsKB, c.emsPages, c.heap);
  ASSERT_EQ(RecordCacheStatus().backing, c.backing);
  const int stocks = 300;
  LoadExchange(stocks);
  // The model holds what each stock must contain at any moment; reads are compared with it at
  // once, the file at the end.
  std::map<int, StockRecord> model;
  for (int i = 0; i < stocks; ++i) model[i] = SampleRecord(i);
  // A fixed seed makes a failure repeatable at the same step.
  std::mt19937 rng(12345);
  StockRecord r;
  // 300 stocks exceed every cache here: 7 slots on the heap, 56 in expanded and 112 in extended
  // memory. The working set of 60 fits only the last, so the backings meet different mixes of hits
  // and evictions.
  for (int step = 0; step < 20000; ++step) {
    // Mostly a working set of 60 stocks, sometimes anywhere.
    const int n = (rng() % 4 == 0) ? static_cast<int>(rng() % stocks) : static_cast<int>(rng() % 60);
    if (rng() % 3 == 0) {
      // The step number goes into the record, so an outdated copy of the same stock differs from
      // the newest one.
      const StockRecord w = SampleRecord(n, step);
      WriteStock(w, n);
      model[n] = w;
    } else {
      ReadStock(r, n);
      ASSERT_EQ(r, model[n]) << "step " << step << " stock " << n;
    }
    if (step % 1000 == 0) CheckDirectoryInvariant();
  }
  // Records still waiting in the cache reach the file only here, so the comparison has to come
  // afterwards.
  CloseExchange(Exchange.loaded);
  auto bytes = ReadAll(dir_.File("TEST.024"));
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(stocks) * kRecordSize);
  const auto expected = EncodedFile([&] {
    std::vector<StockRecord> v;
    for (int i = 0; i < stocks; ++i) v.push_back(model[i]);
    return v;
  }());
  EXPECT_TRUE(bytes == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Backings, CacheBackingTest,
    ::testing::Values(BackingCase{"Heap", 4096, platform::kEmsNone, true, kBackingConventional},
                      BackingCase{"Expanded", 0, 8, false, kBackingExpanded},
                      BackingCase{"Extended", 4096, platform::kEmsNone, false, kBackingExtended}),
    [](const ::testing::TestParamInfo<BackingCase>& info) { return std::string(info.param.name); });

// ---- new stocks written through the cache, and the end routine ------------------------

TEST_F(CacheTest, HeapBackingWritesNewStocksAndTheFileReadsBackByteByByte) {
  StartCache(4096, platform::kEmsNone, /*heap=*/true);
  ASSERT_EQ(RecordCacheStatus().backing, kBackingConventional);
  ExchangeFile created;
  ASSERT_EQ(CreateExchangeFile(created, dir_.File("NEU.024")), 0);
  // The cache works on Exchange.file, so ownership of the open file has to move there before the
  // first WriteStock.
  Exchange.file = std::move(created);
  Exchange.fileName = "NEU.024";
  Exchange.loaded = true;
  std::vector<StockRecord> written;
  for (int i = 0; i < 25; ++i) {
    StockRecord rec;
    rec.SetName("WERT " + std::to_string(i));
    rec.kind = static_cast<std::uint16_t>(1 + i % 9);
    // Fills every fifth cell, shifted by the stock number so that records differ. For stock 1, day
    // 3 and month 1 add up to 5, and the price is (1000 + 36 + 1) / 100 = 10.37.
    for (int d = 1; d <= 31; ++d)
      for (int m = 1; m <= 12; ++m)
        if ((d + m + i) % 5 == 0) rec.Price(d, m) = Real48((i * 1000 + d * 12 + m) / 100.0);
    // Only seven slots exist, so from the eighth stock on each write evicts an earlier one.
    // Evictions run in stock order, so the new file grows record by record without gaps.
    WriteStock(rec, i);
    written.push_back(rec);
  }
  // Change a few again while they are still (or no longer) cached.
  for (int i : {0, 20, 24}) {
    // After 25 writes the page holds stocks 18 to 24. Stock 0 is no longer cached and takes a slot
    // again, displacing stock 18, while 20 and 24 are replaced in place.
    written[static_cast<std::size_t>(i)].Price(15, 6) = Real48(1234.56);
    WriteStock(written[static_cast<std::size_t>(i)], i);
  }
  CloseExchange(Exchange.loaded);
  const auto bytes = ReadAll(dir_.File("NEU.024"));
  ASSERT_EQ(bytes.size(), written.size() * kRecordSize);
  for (std::size_t i = 0; i < written.size(); ++i) {
    const std::uint8_t* b = bytes.data() + i * kRecordSize;
    const std::string name = "WERT " + std::to_string(i);
    ASSERT_EQ(b[0], name.size()) << i;
    for (std::size_t k = 0; k < name.size(); ++k) ASSERT_EQ(b[1 + k], static_cast<std::uint8_t>(name[k])) << i;
    for (int d = 1; d <= 31; ++d) {
      for (int m = 1; m <= 12; ++m) {
        // Prices start at byte 21, behind the length byte and 20 places for the name. A day takes
        // 72 bytes, 12 months of 6 bytes each, and 31 days end at 21 + 31 * 72 = 2253, where the
        // kind follows.
        const std::uint8_t* cell = b + 21 + 72 * (d - 1) + 6 * (m - 1);
        const auto& want = written[i].Price(d, m).Bytes();
        for (int k = 0; k < 6; ++k) ASSERT_EQ(cell[k], want[static_cast<std::size_t>(k)]) << i << " " << d << "." << m;
      }
    }
    // The kind is two bytes, low byte first, and closes the record of 2255 bytes.
    ASSERT_EQ(b[2253] | (b[2254] << 8), 1 + static_cast<int>(i) % 9) << i;
  }
  // The value of a cell, decoded by hand: 1234,56 in stock 20 on 15 June.
  const std::uint8_t* cell = bytes.data() + 20 * kRecordSize + 21 + 72 * 14 + 6 * 5;
  // The cell lies at 21 + 72 * 14 + 6 * 5 = 1059 in its record. It is compared with the converted
  // value, because 1234.56 itself is rounded on its way into six bytes.
  EXPECT_EQ(Real48::FromBytes(cell).ToDouble(), Real48(1234.56).ToDouble());
}

TEST_F(CacheTest, EndRoutineWritesBackOnEveryEnd) {
  StartCache(0, 8);  // expanded memory, so that the end routine also frees the handle
  ASSERT_EQ(platform::EmsOpenHandles(), 1u);
  LoadExchange(50);
  // 25 changed records fit in the 56 slots, so none is evicted and the file is still unchanged
  // when the chain runs.
  for (int i = 0; i < 50; i += 2) WriteStock(SampleRecord(i, 9), i);
  // A mark in the first screen cell, so that the blank found there afterwards proves that the end
  // routine cleared the screen.
  platform::Video().cells[0] = 'X';
  // The program ends (normally, by a run-time error or a signal): main runs the chain.
  platform::RunExitChain();
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_FALSE(Exchange.file.IsOpen());
  EXPECT_EQ(platform::EmsOpenHandles(), 0u);
  EXPECT_EQ(platform::Video().cells[0], ' ');  // ClearWindow
  auto bytes = ReadAll(dir_.File("TEST.024"));
  StockRecord r;
  for (int i = 0; i < 50; ++i) {
    DecodeRecord(bytes.data() + static_cast<std::size_t>(i) * kRecordSize, r);
    EXPECT_EQ(r, i % 2 == 0 ? SampleRecord(i, 9) : SampleRecord(i)) << i;
  }
}

TEST_F(CacheTest, EndRoutineAfterARunTimeErrorStillWritesBack) {
  StartCache(4096, platform::kEmsNone);
  LoadExchange(5);
  WriteStock(SampleRecord(1, 3), 1);
  StockRecord r;
  // The failed read leaves stock 1 changed in the cache and the exchange loaded, so the end
  // routine still has something to write.
  EXPECT_THROW(ReadStock(r, 7), platform::RunTimeErrorEx);  // past the end
  platform::RunExitChain();
  auto bytes = ReadAll(dir_.File("TEST.024"));
  // Stock 1 is the second record and starts one record length into the file.
  DecodeRecord(bytes.data() + kRecordSize, r);
  EXPECT_EQ(r, SampleRecord(1, 3));
}

}  // namespace
}  // namespace kurvan::store::test
