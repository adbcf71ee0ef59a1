// Extended memory access on the emulated PC/AT: descriptor table, block move,
// free memory, both allocation schemes, the end routine.
#include "store/extended_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "store_fixture.h"

namespace kurvan::store::test {
namespace {

// Extended memory begins at 1 MB. The arena's first byte stands for this address, so At()
// subtracts it.
constexpr std::uint32_t kBase = 0x100000;

using platform::Get16;
using platform::Get32;
using platform::Put16;
using platform::Put32;

// Host view of extended memory at a linear address.
std::uint8_t* At(std::uint32_t linear) { return platform::XmsArenaData() + (linear - kBase); }

// A RAM disk's header as another program leaves it.
void PutVdisk(std::uint32_t linear, std::uint16_t bytesPerSector, std::uint16_t sectors) {
  // The disk covers bytesPerSector times sectors bytes including its header, so 512 and 200 give
  // 102400 bytes. The search for free memory uses this product to step to the next header.
  std::uint8_t* h = At(linear);
  std::memset(h, 0, 24);
  std::memcpy(h + 3, "VDISK", 5);
  std::memcpy(h + 8, "3.3", 3);
  Put16(h + 11, bytesPerSector);
  Put16(h + 19, sectors);
}

// A Microsoft control block with `used` entries of `kb` KB each from 0x100400.
void PutControlBlock(int used, std::uint16_t freeKB, std::uint16_t kb = 64) {
  // The block takes 1 KB: the free count in KB at 0x34, and from 0x40 entries of 10 bytes, each
  // with four leading bytes, a 32-bit address and a size in KB.
  std::uint8_t* c = At(kBase);
  std::memset(c, 0, 1024);
  std::memcpy(c, "MICROSOFT EMM CTRL", 18);
  Put16(c + 0x34, freeKB);
  std::uint32_t address = kBase + 1024;
  for (int i = 0; i < used; ++i) {
    std::uint8_t* e = c + 0x40 + 10 * i;
    e[0] = 0xA0;
    // The entry's own number goes here, so a test can tell which entry a new one was copied from.
    e[1] = static_cast<std::uint8_t>(i);
    e[2] = 0xB0;
    e[3] = 0xC0;
    Put32(e + 4, address);
    Put16(e + 8, kb);
    // The entries lie end to end. The free count is set by the caller and is not worked out from
    // them.
    address += kb * 1024u;
  }
}

class ExtendedMemoryTest : public StoreTest {
 protected:
  // For an empty arena. Tests that need a RAM disk or control block already in place make the two
  // calls themselves and write it between them.
  void Start(std::size_t kb) {
    platform::InitXmsArena(kb);
    InitExtendedMemory();
  }
};

// The table has six descriptors of 8 bytes. The first is the null descriptor; the other five have
// the limit 0xFFFF and the access byte 0x93, a present, writable data segment.
TEST_F(ExtendedMemoryTest, DescriptorTable) {
  Start(4096);
  const std::uint8_t* t = DescriptorTable();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t[i], 0) << "descriptor 0 byte " << i;
  for (int d = 1; d <= 5; ++d) {
    const std::uint8_t* desc = t + 8 * d;
    EXPECT_EQ(Get16(desc), 0xFFFF) << d;
    EXPECT_EQ(desc[5], 0x93) << d;
    EXPECT_EQ(desc[6], 0) << d;
  }
  // Descriptor 1 holds the table's own linear address, which reaches the table.
  const std::uint32_t self = t[10] | t[11] << 8 | t[12] << 16;
  EXPECT_EQ(platform::PhysicalPointer(self, 48), t);
  // The BIOS block move fills in the last two descriptors itself, for its code and stack, so their
  // bases start as zero.
  for (int d = 4; d <= 5; ++d)
    for (int b = 2; b <= 4; ++b) EXPECT_EQ(t[8 * d + b], 0);
}

// The count is in 16-bit words: 32 words move the whole 64 bytes. Data goes up to extended memory
// and back into a second buffer, so both directions are compared.
TEST_F(ExtendedMemoryTest, BlockMoveBothWays) {
  Start(4096);
  std::array<std::uint8_t, 64> out{}, in{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // The move takes linear addresses, which a host array does not have until it is placed in
  // conventional memory.
  const std::uint32_t outLinear = platform::PlaceInConventional(out.data(), out.size()).Linear();
  const std::uint32_t inLinear = platform::PlaceInConventional(in.data(), in.size()).Linear();
  BlockMove(outLinear, 0x200000, 32);
  EXPECT_EQ(std::memcmp(At(0x200000), out.data(), 64), 0);
  // The source and destination bases are in descriptors 2 and 3.
  const std::uint8_t* t = DescriptorTable();
  EXPECT_EQ(static_cast<std::uint32_t>(t[18] | t[19] << 8 | t[20] << 16), outLinear);
  EXPECT_EQ(static_cast<std::uint32_t>(t[26] | t[27] << 8 | t[28] << 16), 0x200000u);
  BlockMove(0x200000, inLinear, 32);
  EXPECT_EQ(in, out);
  // Nothing happens with a zero address or count.
  in.fill(0);
  BlockMove(0, inLinear, 32);
  BlockMove(0x200000, 0, 32);
  BlockMove(0x200000, inLinear, 0);
  EXPECT_EQ(in, (std::array<std::uint8_t, 64>{}));
  // The arrays end with this test, so their places must be given back before that.
  platform::RemoveFromConventional(out.data());
  platform::RemoveFromConventional(in.data());
}

// On an unsuitable machine the functions stay callable: sizes and addresses come back as 0, and a
// block move does nothing.
TEST_F(ExtendedMemoryTest, NotUsableOnDos4OrWithoutAnAT) {
  for (int variant = 0; variant < 2; ++variant) {
    // Without the reset the second round would still run under DOS 4, and the model byte would not
    // be tested by itself.
    platform::ResetMachine();
    if (variant == 0) platform::SetDosVersion(4, 0);
    if (variant == 1) platform::SetBiosModelByte(0xFE);
    Start(4096);
    EXPECT_FALSE(ExtendedMemoryUsable()) << variant;
    EXPECT_EQ(FreeExtendedKB(), 0) << variant;
    EXPECT_EQ(AllocExtended(16), 0u) << variant;
    std::array<std::uint8_t, 4> buf{1, 2, 3, 4};
    const std::uint32_t linear = platform::PlaceInConventional(buf.data(), buf.size()).Linear();
    BlockMove(linear, 0x100000, 2);
    // The buffer starts with 1, so a move that did take place would show here.
    EXPECT_EQ(At(0x100000)[0], 0) << variant;
    platform::RemoveFromConventional(buf.data());
  }
}

// Being usable depends on the DOS version and the machine, not on the amount of memory: with 0 KB
// it is still true, but nothing can be claimed.
TEST_F(ExtendedMemoryTest, NoExtendedMemory) {
  Start(0);
  EXPECT_TRUE(ExtendedMemoryUsable());
  EXPECT_EQ(FreeExtendedKB(), 0);
  EXPECT_EQ(AllocExtended(16), 0u);
}

// Each block is laid out as a RAM disk with a 24-byte header, and the caller gets the address
// behind it. 16 KB plus 24 bytes is 16408 bytes, which rounds up to 129 sectors of 128 bytes.
TEST_F(ExtendedMemoryTest, RamDiskSchemeClaimsSixteenKBAs129SectorsOf128Bytes) {
  Start(4096);
  EXPECT_FALSE(UsesControlBlock());
  // The header of the next block is already taken off, so 4096 KB give 4095 whole KB.
  EXPECT_EQ(FreeExtendedKB(), (4096 * 1024 - 24) / 1024);
  const std::uint32_t a = AllocExtended(16);
  EXPECT_EQ(a, kBase + 24);
  const std::uint8_t* h = At(kBase);
  EXPECT_EQ(std::memcmp(h, "\0\0\0VDISK2.0", 11), 0);
  EXPECT_EQ(Get16(h + 11), 128);
  EXPECT_EQ(Get16(h + 19), 129);
  for (int i : {13, 14, 15, 16, 17, 18, 21, 22, 23}) EXPECT_EQ(h[i], 0) << i;
  // The next block starts after the 129 sectors of 128 bytes (16512 bytes).
  const std::uint32_t b = AllocExtended(16);
  EXPECT_EQ(b, kBase + 16512 + 24);
  EXPECT_EQ(FreeExtendedKB(), (4096 * 1024 - 2 * 16512 - 24) / 1024);
}

// In sectors of 128 bytes, 5000 KB would need 40001 of them; with 512 bytes it is 10001, one of
// them for the header. The 1000 KB that follow fit the small size again with 8001.
TEST_F(ExtendedMemoryTest, LargeRequestUses512ByteSectors) {
  Start(8192);
  const std::uint32_t a = AllocExtended(5000);
  EXPECT_EQ(a, kBase + 24);
  EXPECT_EQ(Get16(At(kBase) + 11), 512);
  EXPECT_EQ(Get16(At(kBase) + 19), 5000 * 2 + 1);
  EXPECT_EQ(AllocExtended(1000), kBase + 512u * 10001 + 24);
  EXPECT_EQ(Get16(At(kBase + 512 * 10001) + 11), 128);
  EXPECT_EQ(Get16(At(kBase + 512 * 10001) + 19), 8001);
}

TEST_F(ExtendedMemoryTest, RefusedRequests) {
  Start(64);
  EXPECT_EQ(FreeExtendedKB(), 63);
  EXPECT_EQ(AllocExtended(0), 0u);
  // 64 KB of memory cannot hold 64 KB and a header. 63 KB do fit: they take 505 sectors, or 64640
  // bytes, and the 896 bytes left over count as 0 KB.
  EXPECT_EQ(AllocExtended(64), 0u);
  EXPECT_NE(AllocExtended(63), 0u);
  EXPECT_EQ(FreeExtendedKB(), 0);
}

// New blocks are chained behind a RAM disk that is already there. At the end just the program's
// own headers may be cleared.
TEST_F(ExtendedMemoryTest, RamDiskInstalledBeforeIsSkippedAndStays) {
  platform::InitXmsArena(1024);
  PutVdisk(kBase, 512, 200);  // a RAM disk of 100 KB
  InitExtendedMemory();
  EXPECT_EQ(FreeExtendedKB(), (1024 * 1024 - 102400 - 24) / 1024);
  const std::uint32_t a = AllocExtended(16);
  const std::uint32_t b = AllocExtended(16);
  EXPECT_EQ(a, kBase + 102400 + 24);
  EXPECT_EQ(b, a + 16512);
  // The end of the program gives both blocks back; the RAM disk stays.
  platform::RunExitChain();
  EXPECT_EQ(std::memcmp(At(kBase) + 3, "VDISK", 5), 0);
  // The sector count shows that the foreign header was not altered.
  EXPECT_EQ(Get16(At(kBase) + 19), 200);
  for (std::uint32_t off : {102400u, 102400u + 16512u})
    for (int i = 0; i < 24; ++i) EXPECT_EQ(At(kBase + off)[i], 0) << off << " " << i;
  EXPECT_EQ(FreeExtendedKB(), (1024 * 1024 - 102400 - 24) / 1024);
}

// The disk ends exactly where memory ends, so there is no room even for another header, and the
// free size must come out as 0, not negative.
TEST_F(ExtendedMemoryTest, ChainReachingTheTopLeavesNothing) {
  platform::InitXmsArena(64);
  PutVdisk(kBase, 128, 512);  // exactly 64 KB
  InitExtendedMemory();
  EXPECT_EQ(FreeExtendedKB(), 0);
  EXPECT_EQ(AllocExtended(1), 0u);
}

// Stepping on by 0 bytes would find the same header again for ever. The search ends instead, and
// the free size is as if no disk were there.
TEST_F(ExtendedMemoryTest, DamagedHeaderDoesNotHang) {
  platform::InitXmsArena(64);
  PutVdisk(kBase, 0, 0);  // a header that covers nothing
  InitExtendedMemory();
  EXPECT_EQ(FreeExtendedKB(), 63);
}

// When a control block is present, its table is used in place of the RAM disk chain, and the free
// size is the block's own count, not the size of the arena.
TEST_F(ExtendedMemoryTest, ControlBlockScheme) {
  platform::InitXmsArena(4096);
  PutControlBlock(3, 2000);
  InitExtendedMemory();
  EXPECT_EQ(FreeExtendedKB(), 2000);
  EXPECT_TRUE(UsesControlBlock());
  const std::uint32_t a = AllocExtended(16);
  // The new block starts where the last entry ends: 1 KB for the control block plus three entries
  // of 64 KB. It has no header, so the address is not moved by 24 bytes.
  EXPECT_EQ(a, kBase + 1024 + 3 * 64 * 1024);
  const std::uint8_t* c = At(kBase);
  // 2000 KB less the 16 just claimed.
  EXPECT_EQ(Get16(c + 0x34), 1984);
  const std::uint8_t* e = c + 0x40 + 30;
  EXPECT_EQ(e[0], 0xA0);  // the first four bytes are copied from the entry before
  EXPECT_EQ(e[1], 2);
  EXPECT_EQ(e[2], 0xB0);
  EXPECT_EQ(e[3], 0xC0);
  EXPECT_EQ(Get32(e + 4), a);
  EXPECT_EQ(Get16(e + 8), 16);
  const std::uint32_t b = AllocExtended(16);
  EXPECT_EQ(b, a + 16 * 1024);
  EXPECT_EQ(FreeExtendedKB(), 1968);
  // The end routine puts the table and the free count back.
  platform::RunExitChain();
  EXPECT_EQ(Get16(c + 0x34), 2000);
  for (int i = 3; i < 6; ++i)
    for (int k = 0; k < 10; ++k) EXPECT_EQ(c[0x40 + 10 * i + k], 0) << i;
  EXPECT_EQ(Get32(c + 0x40 + 20 + 4), kBase + 1024 + 2 * 64 * 1024);  // entry 2 untouched
}

// With 95 entries the table counts as full, and the free size is 0 although the block's count
// still says 1000 KB.
TEST_F(ExtendedMemoryTest, ControlBlockFullOrEmpty) {
  platform::InitXmsArena(4096);
  PutControlBlock(95, 1000, 1);
  InitExtendedMemory();
  EXPECT_EQ(FreeExtendedKB(), 0);
  EXPECT_EQ(AllocExtended(16), 0u);
  // An empty table: the block goes right after the control block.
  platform::ClearExitChain();
  // The end routine of the first half was dropped just before, so the exit chain run below undoes
  // the second half alone.
  PutControlBlock(0, 1000);
  InitExtendedMemory();
  EXPECT_EQ(FreeExtendedKB(), 1000);
  EXPECT_EQ(AllocExtended(16), kBase + 1024);
  EXPECT_EQ(AllocExtended(16), kBase + 1024 + 16 * 1024);
  platform::RunExitChain();
  // Both claimed entries are undone: the address in the first one is zero again and the free count
  // is back at 1000.
  EXPECT_EQ(Get32(At(kBase) + 0x40 + 4), 0u);
  EXPECT_EQ(Get16(At(kBase) + 0x34), 1000);
}

// An unanswered request for the memory size must count as 0 KB, although the arena does have 4096
// KB.
TEST_F(ExtendedMemoryTest, BiosWithoutTheServiceReportsNoMemory) {
  platform::InitXmsArena(4096);
  platform::SetVector(0x15, nullptr);  // pass-through: nothing answers int 15h
  InitExtendedMemory();
  EXPECT_EQ(FreeExtendedKB(), 0);
}

}  // namespace
}  // namespace kurvan::store::test
