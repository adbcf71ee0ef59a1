// The emulated memory of the PC: real-mode address space and identity (machine.h),
// extended memory with the BIOS services of int 15h (xms.h), and the expanded-memory
// driver of int 67h (ems.h).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/vectors.h"
#include "platform/xms.h"

namespace kurvan::platform {
namespace {

class EmulatedMemoryTest : public ::testing::Test {
 protected:
  EmulatedMemoryTest() {
    ResetVectors();
    ResetMachine();
  }
  ~EmulatedMemoryTest() override {
    InitEmsDriver(kEmsNone);
    InitXmsArena(kDefaultXmsKB);
    ResetMachine();
    ResetVectors();
  }
};

TEST_F(EmulatedMemoryTest, IdentityOfTheMachine) {
  EXPECT_EQ(DosVersion().major, 3);
  EXPECT_EQ(DosVersion().minor, 30);
  const std::uint8_t* model = PhysicalPointer(kModelByteAddress, 1);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(*model, 0xFC);
  SetDosVersion(5, 0);
  SetBiosModelByte(0xFF);
  EXPECT_EQ(DosVersion().major, 5);
  EXPECT_EQ(*PhysicalPointer(kModelByteAddress, 1), 0xFF);
  ResetMachine();
  EXPECT_EQ(DosVersion().major, 3);
  EXPECT_EQ(*PhysicalPointer(kModelByteAddress, 1), 0xFC);
}

TEST_F(EmulatedMemoryTest, ConventionalPlacement) {
  std::array<std::uint8_t, 100> a{}, b{};
  const RealAddress ra = PlaceInConventional(a.data(), a.size());
  const RealAddress rb = PlaceInConventional(b.data(), b.size());
  EXPECT_EQ(ra.offset, 0);
  EXPECT_LT(ra.Linear(), 0xA0000u);
  EXPECT_GE(rb.Linear(), ra.Linear() + 100);
  EXPECT_EQ(PlaceInConventional(a.data(), a.size()).Linear(), ra.Linear());  // same block, same place
  EXPECT_EQ(PhysicalPointer(ra.Linear() + 10, 90), a.data() + 10);
  EXPECT_EQ(PhysicalPointer(ra.Linear() + 10, 91), nullptr);  // runs past the block
  EXPECT_EQ(PhysicalPointer(0x00000, 1), nullptr);              // not placed
  RemoveFromConventional(a.data());
  EXPECT_EQ(PhysicalPointer(ra.Linear(), 1), nullptr);
  std::array<std::uint8_t, 50> c{};
  EXPECT_EQ(PlaceInConventional(c.data(), c.size()).Linear(), ra.Linear());  // the hole is reused
  RemoveFromConventional(b.data());
  RemoveFromConventional(c.data());
}

TEST_F(EmulatedMemoryTest, ExtendedMemorySizeAndBlockMove) {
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
  const RealAddress table = PlaceInConventional(gdt.data(), gdt.size());
  const std::uint32_t s = PlaceInConventional(src.data(), src.size()).Linear();
  const std::uint32_t d = PlaceInConventional(dst.data(), dst.size()).Linear();
  auto move = [&](std::uint32_t from, std::uint32_t to, std::uint16_t words) {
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
  EXPECT_EQ(std::memcmp(XmsArenaData() + 0x80000, src.data(), 16), 0);
  m = move(0x180000, d, 8);
  EXPECT_EQ(dst, src);
  // Outside memory: carry and status 2; nothing copied.
  m = move(s, 0x100000 + 1024 * 1024 - 4, 8);
  EXPECT_TRUE(m.cf);
  EXPECT_EQ(m.ah(), 0x02);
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

Regs Ems(std::uint8_t fn, std::uint16_t bx = 0, std::uint16_t dx = 0, std::uint8_t al = 0) {
  Regs r;
  r.set_ah(fn);
  r.set_al(al);
  r.bx = bx;
  r.dx = dx;
  Intr(0x67, r);
  return r;
}

TEST_F(EmulatedMemoryTest, ExpandedMemoryAbsentByDefault) {
  InitEmsDriver(kEmsNone);
  EXPECT_FALSE(EmsInstalled());
  Regs r = Ems(0x40);
  EXPECT_EQ(r.ah(), 0x40);  // nothing answered: the registers come back as they went
}

TEST_F(EmulatedMemoryTest, ExpandedMemoryDriver) {
  InitEmsDriver(6);
  EXPECT_TRUE(EmsInstalled());
  EXPECT_EQ(Ems(0x40).ah(), 0);
  Regs r = Ems(0x41);
  EXPECT_EQ(r.ah(), 0);
  EXPECT_EQ(r.bx, kEmsFrameSegment);
  r = Ems(0x42);
  EXPECT_EQ(r.bx, 6);
  EXPECT_EQ(r.dx, 6);
  EXPECT_EQ(Ems(0x43, 0).ah(), 0x89);
  EXPECT_EQ(Ems(0x43, 7).ah(), 0x87);
  r = Ems(0x43, 4);
  ASSERT_EQ(r.ah(), 0);
  const std::uint16_t h = r.dx;
  EXPECT_EQ(Ems(0x42).bx, 2);
  EXPECT_EQ(Ems(0x43, 3).ah(), 0x88);
  // Map logical 2 to physical 1, write through the frame; map it to physical 0: the same
  // bytes show there.
  EXPECT_EQ(Ems(0x44, 2, h, 1).ah(), 0);
  std::uint8_t* frame1 = PhysicalPointer(kEmsFrameSegment * 16u + 16384, 16384);
  ASSERT_NE(frame1, nullptr);
  std::memset(frame1, 0x5A, 16384);
  EXPECT_EQ(Ems(0x44, 3, h, 1).ah(), 0);
  frame1 = PhysicalPointer(kEmsFrameSegment * 16u + 16384, 16384);  // valid until the next map
  EXPECT_EQ(frame1[0], 0);  // logical page 3 is still empty
  EXPECT_EQ(Ems(0x44, 2, h, 0).ah(), 0);
  const std::uint8_t* frame0 = PhysicalPointer(kEmsFrameSegment * 16u, 16384);
  EXPECT_EQ(frame0[16383], 0x5A);
  EXPECT_EQ(Ems(0x44, 4, h, 0).ah(), 0x8A);
  EXPECT_EQ(Ems(0x44, 0, h, 4).ah(), 0x8B);
  EXPECT_EQ(Ems(0x44, 0, 77, 0).ah(), 0x83);
  EXPECT_EQ(PhysicalPointer(kEmsFrameSegment * 16u + 16000, 1000), nullptr);  // spans two pages
  EXPECT_EQ(Ems(0x4B).bx, 1);
  EXPECT_EQ(Ems(0x46).al(), 0x32);
  EXPECT_EQ(Ems(0x45, 0, h).ah(), 0);
  EXPECT_EQ(Ems(0x45, 0, h).ah(), 0x83);
  EXPECT_EQ(Ems(0x42).bx, 6);
  EXPECT_EQ(Ems(0x99).ah(), 0x84);
  // A faulty manager.
  SetEmsStatus(0x80);
  EXPECT_EQ(Ems(0x40).ah(), 0x80);
  EXPECT_EQ(Ems(0x42).ah(), 0x80);
  SetEmsStatus(0);
  SetEmsAllocationFails(true);
  EXPECT_EQ(Ems(0x43, 1).ah(), 0x85);
  InitEmsDriver(kEmsNone);
  EXPECT_EQ(PhysicalPointer(kEmsFrameSegment * 16u, 1), nullptr);
}

}  // namespace
}  // namespace kurvan::platform
