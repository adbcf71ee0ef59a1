// The expanded-memory driver of int 67h (ems.h).
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/vectors.h"
#include "platform/xms.h"

namespace kurvan::platform {
namespace {

class EmsTest : public ::testing::Test {
 protected:
  EmsTest() {
    ResetVectors();
    ResetMachine();
  }
  ~EmsTest() override {
    InitEmsDriver(kEmsNone);
    InitXmsArena(kDefaultXmsKB);
    ResetMachine();
    ResetVectors();
  }
};

Regs Ems(std::uint8_t fn, std::uint16_t bx = 0, std::uint16_t dx = 0, std::uint8_t al = 0) {
  Regs r;
  r.set_ah(fn);
  r.set_al(al);
  r.bx = bx;
  r.dx = dx;
  Intr(0x67, r);
  return r;
}

TEST_F(EmsTest, ExpandedMemoryAbsentByDefault) {
  InitEmsDriver(kEmsNone);
  EXPECT_FALSE(EmsInstalled());
  Regs r = Ems(0x40);
  EXPECT_EQ(r.ah(), 0x40);  // nothing answered: the registers come back as they went
}

TEST_F(EmsTest, ExpandedMemoryDriver) {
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
