// The emulated PC (machine.h): its identity (DOS 3.30, model byte 0xFC) and its
// real-mode address space.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/vectors.h"
#include "platform/xms.h"

namespace kurvan::platform {
namespace {

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() {
    ResetVectors();
    ResetMachine();
  }
  ~MachineTest() override {
    InitEmsDriver(kEmsNone);
    InitXmsArena(kDefaultXmsKB);
    ResetMachine();
    ResetVectors();
  }
};

TEST_F(MachineTest, IdentityOfTheMachine) {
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

// The ROM shows 0xFF everywhere but at the model bytes, in every part and across its
// parts, and a reset gives back what was written over.
TEST_F(MachineTest, TheRomReadsFFButForTheModelBytes) {
  const std::uint8_t* span = PhysicalPointer(0xF0FF0, 0x30);  // across a page boundary
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(std::count(span, span + 0x30, 0xFF), 0x30);
  for (std::uint32_t linear = 0xF0000; linear < 0xFFFFE; linear += 0x7FF) {
    SCOPED_TRACE(linear);
    EXPECT_EQ(*PhysicalPointer(linear, 1), 0xFF);
  }
  const std::uint8_t* top = PhysicalPointer(0xFFFF0, 16);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(std::count(top, top + 14, 0xFF), 14);
  EXPECT_EQ(top[14], kModelAT);
  EXPECT_EQ(top[15], 0x00);
  *PhysicalPointer(0xF8000, 1) = 0x12;
  ResetMachine();
  EXPECT_EQ(*PhysicalPointer(0xF8000, 1), 0xFF);
  EXPECT_EQ(*PhysicalPointer(0xF0FF8, 1), 0xFF);
}

TEST_F(MachineTest, ConventionalPlacement) {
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

}  // namespace
}  // namespace kurvan::platform
