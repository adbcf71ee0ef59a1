// Extended memory of the emulated PC/AT and the BIOS services of int 15h (xms.h).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/vectors.h"
#include "platform/xms.h"

namespace kurvan::platform {
namespace {

// Checks extended memory through the emulated int 15h, the way a program of the time would call
// it: registers are filled, Intr is called and carry, AH and AX are examined. The arena size, the
// interrupt vectors and the machine are process-wide, so the fixture resets them before the test
// and restores the default arena afterwards. Data for the block move lives in local arrays that
// are placed in conventional memory and must be removed again before they go out of scope.
class XmsTest : public ::testing::Test {
 protected:
  XmsTest() {
    ResetVectors();
    ResetMachine();
  }
  ~XmsTest() override {
    InitEmsDriver(kEmsNone);
    InitXmsArena(kDefaultXmsKB);
    ResetMachine();
    ResetVectors();
  }
};

TEST_F(XmsTest, ExtendedMemorySizeAndBlockMove) {
  InitXmsArena(1024);
  EXPECT_EQ(XmsArenaKB(), 1024u);
  Regs r;
  r.set_ah(0x88);
  Intr(0x15, r);
  EXPECT_FALSE(r.cf);
  EXPECT_EQ(r.ax, 1024);
  // A block move from conventional memory to 0x180000 and back.
  std::array<std::uint8_t, 48> gdt{};
  std::array<std::uint8_t, 16> src{}, dst{};
  for (int i = 0; i < 16; ++i) src[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xA0 + i);
  // The table is placed once and later changed through the array, so the interrupt sees each new
  // pair of addresses without placing it again.
  const RealAddress table = PlaceInConventional(gdt.data(), gdt.size());
  const std::uint32_t s = PlaceInConventional(src.data(), src.size()).Linear();
  const std::uint32_t d = PlaceInConventional(dst.data(), dst.size()).Linear();
  auto move = [&](std::uint32_t from, std::uint32_t to, std::uint16_t words) {
    // Descriptors are 8 bytes long: the source is the third, at 16, and the target the fourth, at
    // 24. Bytes 2 to 4 hold the 24-bit linear address, lowest byte first, so 0x180000 is stored as
    // 00 00 18.
    gdt[16 + 2] = static_cast<std::uint8_t>(from);
    gdt[16 + 3] = static_cast<std::uint8_t>(from >> 8);
    gdt[16 + 4] = static_cast<std::uint8_t>(from >> 16);
    gdt[24 + 2] = static_cast<std::uint8_t>(to);
    gdt[24 + 3] = static_cast<std::uint8_t>(to >> 8);
    gdt[24 + 4] = static_cast<std::uint8_t>(to >> 16);
    Regs m;
    m.set_ah(0x87);
    m.cx = words;
    m.es = table.segment;
    m.si = table.offset;
    Intr(0x15, m);
    return m;
  };
  Regs m = move(s, 0x180000, 8);
  EXPECT_FALSE(m.cf);
  EXPECT_EQ(m.ah(), 0);
  // The arena begins at linear address 0x100000, so 0x180000 lies at offset 0x80000.
  EXPECT_EQ(std::memcmp(XmsArenaData() + 0x80000, src.data(), 16), 0);
  m = move(0x180000, d, 8);
  EXPECT_EQ(dst, src);
  // Outside memory: carry and status 2; nothing copied.
  m = move(s, 0x100000 + 1024 * 1024 - 4, 8);
  // The target starts at 0x1FFFFC, 4 bytes before the end of the 1024 KB arena, while 8 words need
  // 16 bytes.
  EXPECT_TRUE(m.cf);
  EXPECT_EQ(m.ah(), 0x02);
  // 0x8001 words are 65538 bytes, one word more than the 64 KB a single move may cover.
  m = move(s, 0x180000, 0x8001);
  EXPECT_TRUE(m.cf);
  // An unknown function.
  Regs u;
  u.set_ah(0xC0);
  Intr(0x15, u);
  EXPECT_TRUE(u.cf);
  EXPECT_EQ(u.ah(), 0x86);
  // No extended memory at all: size 0.
  InitXmsArena(0);
  r = Regs{};
  r.set_ah(0x88);
  Intr(0x15, r);
  EXPECT_EQ(r.ax, 0);
  RemoveFromConventional(gdt.data());
  RemoveFromConventional(src.data());
  RemoveFromConventional(dst.data());
}

}  // namespace
}  // namespace kurvan::platform
