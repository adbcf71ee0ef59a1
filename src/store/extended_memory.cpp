#include "store/extended_memory.h"

#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "platform/exitchain.h"
#include "platform/machine.h"
#include "platform/vectors.h"

namespace kurvan::store {

namespace {

constexpr char kVdisk[] = "VDISK";
constexpr char kVdiskVersion[] = "2.0";
constexpr char kControlSignature[] = "MICROSOFT EMM CTRL";
constexpr std::size_t kFreeKBOffset = 0x34;
constexpr std::size_t kTableOffset = 0x40;
constexpr std::size_t kEntrySize = 10;
constexpr int kMaxEntries = 95;  // indices 0..94

struct State {
  // Buffers in conventional memory, reached by the block move through their linear
  // addresses.
  std::array<std::uint8_t, 48> table{};
  std::array<std::uint8_t, 24> header{};
  std::array<std::uint8_t, 24> zeros{};
  std::array<std::uint8_t, 1024> block{};
  std::uint32_t tableLinear = 0, headerLinear = 0, zerosLinear = 0, blockLinear = 0;
  bool usable = false;
  // Allocation scheme and bottom of free memory, as the last query found them.
  bool controlBlock = false;
  std::uint32_t top = 0;
  std::uint32_t bottom = 0;       // RAM-disk scheme
  std::uint16_t blockFreeKB = 0;  // control-block scheme
  int usedEntries = 0;
  // Start state.
  bool haveStart = false;
  bool startControlBlock = false;
  std::uint32_t startBottom = 0;
  std::uint16_t startFreeKB = 0;
  int startUsedEntries = 0;
};

State g;

using platform::Get16;
using platform::Get32;
using platform::Put16;
using platform::Put24;
using platform::Put32;

std::uint32_t LinearOf(void* p, std::size_t n) { return platform::PlaceInConventional(p, n).Linear(); }

// Extended memory size in KB (int 15h, AH = 88h); 0 when the BIOS does not answer.
std::uint32_t ExtendedSizeKB() {
  platform::Regs r;
  r.set_ah(0x88);
  r.cf = true;  // a BIOS without the service leaves carry set
  platform::Intr(0x15, r);
  return r.cf ? 0 : r.ax;
}

bool CarriesVdisk(const std::uint8_t* header) { return std::memcmp(header + 3, kVdisk, 5) == 0; }
std::uint32_t VdiskArea(const std::uint8_t* header) {
  return static_cast<std::uint32_t>(Get16(header + 11)) * Get16(header + 19);
}

// Reads the 24 bytes at a into the header buffer (zeros when the move fails).
void ReadHeader(std::uint32_t a) {
  g.header.fill(0);
  BlockMove(a, g.headerLinear, 12);
}

std::uint8_t* Entry(int i) { return g.block.data() + kTableOffset + static_cast<std::size_t>(i) * kEntrySize; }

void ReadControlBlock() { BlockMove(kExtendedStart, g.blockLinear, 512); }
void WriteControlBlock() { BlockMove(g.blockLinear, kExtendedStart, 512); }

}  // namespace

void BlockMove(std::uint32_t source, std::uint32_t destination, std::uint16_t wordCount) {
  if (!g.usable || source == 0 || destination == 0 || wordCount == 0) return;
  Put24(g.table.data() + 16 + 2, source);
  g.table[16 + 7] = static_cast<std::uint8_t>(source >> 24);
  Put24(g.table.data() + 24 + 2, destination);
  g.table[24 + 7] = static_cast<std::uint8_t>(destination >> 24);
  platform::Regs r;
  r.set_ah(0x87);
  r.cx = wordCount;
  r.es = static_cast<std::uint16_t>(g.tableLinear >> 4);
  r.si = static_cast<std::uint16_t>(g.tableLinear & 0xF);
  r.cf = true;
  platform::Intr(0x15, r);
}

std::uint16_t FreeExtendedKB() {
  if (!g.usable) return 0;
  const std::uint32_t kb = ExtendedSizeKB();
  g.top = kb * 1024 + kExtendedStart;
  if (g.top <= kExtendedStart) return 0;
  g.block.fill(0);
  ReadControlBlock();
  if (std::memcmp(g.block.data(), kControlSignature, 18) == 0) {
    g.controlBlock = true;
    int index = 0;
    while (index < kMaxEntries && Get32(Entry(index) + 4) != 0) ++index;
    g.blockFreeKB = Get16(g.block.data() + kFreeKBOffset);
    g.usedEntries = index;
    return index < kMaxEntries ? g.blockFreeKB : 0;
  }
  g.controlBlock = false;
  std::uint32_t a = kExtendedStart;
  bool vdisk = false;
  do {
    ReadHeader(a);
    vdisk = CarriesVdisk(g.header.data());
    if (vdisk) {
      const std::uint32_t area = VdiskArea(g.header.data());
      if (area == 0) {  // a damaged header: the chain ends here
        vdisk = false;
        break;
      }
      a += area;
    }
  } while (vdisk && a < g.top);
  if (vdisk) return 0;  // the chain reaches the top
  g.bottom = a;
  const std::int64_t free = (static_cast<std::int64_t>(g.top) - a - 24) / 1024;
  return free > 0 ? static_cast<std::uint16_t>(free > 0xFFFF ? 0xFFFF : free) : 0;
}

std::uint32_t AllocExtended(std::uint16_t kb) {
  const std::uint16_t free = FreeExtendedKB();
  if (!g.usable || kb == 0 || kb > free) return 0;
  if (!g.controlBlock) {
    // RAM-disk scheme: a VDISK header whose area is the block plus one sector.
    std::uint32_t bytesPerSector = 128;
    std::uint32_t sectors = static_cast<std::uint32_t>(kb) * 8 + 1;
    if (kb > 4096) {
      bytesPerSector = 512;
      sectors = static_cast<std::uint32_t>(kb) * 2 + 1;
    }
    if (sectors > 0xFFFF) return 0;  // the header's 16-bit sector count cannot say it
    g.header.fill(0);
    std::memcpy(g.header.data() + 3, kVdisk, 5);
    std::memcpy(g.header.data() + 8, kVdiskVersion, 3);
    Put16(g.header.data() + 11, bytesPerSector);
    Put16(g.header.data() + 19, sectors);
    BlockMove(g.headerLinear, g.bottom, 12);
    return g.bottom + 24;
  }
  // Control-block scheme: behind the last used entry. An empty table has no last entry:
  // the block then goes right after the control block's own 1024 bytes.
  const int k = g.usedEntries;
  std::uint32_t address = kExtendedStart + 1024;
  std::array<std::uint8_t, kEntrySize> entry{};
  if (k > 0) {
    std::memcpy(entry.data(), Entry(k - 1), kEntrySize);
    address = Get32(entry.data() + 4) + static_cast<std::uint32_t>(Get16(entry.data() + 8)) * 1024;
  }
  // A table that points outside the memory cannot give a usable block.
  if (address < kExtendedStart + 1024 || static_cast<std::uint64_t>(address) + kb * 1024ull > g.top) return 0;
  g.blockFreeKB = static_cast<std::uint16_t>(g.blockFreeKB - kb);
  Put16(g.block.data() + kFreeKBOffset, g.blockFreeKB);
  Put32(entry.data() + 4, address);
  Put16(entry.data() + 8, kb);
  std::memcpy(Entry(k), entry.data(), kEntrySize);
  WriteControlBlock();
  g.usedEntries = k + 1;
  return address;
}

void EndExtendedMemory() {
  if (!g.usable || !g.haveStart) return;
  if (g.startControlBlock) {
    ReadControlBlock();
    for (int i = g.startUsedEntries; i < g.usedEntries && i < kMaxEntries; ++i) std::memset(Entry(i), 0, kEntrySize);
    Put16(g.block.data() + kFreeKBOffset, g.startFreeKB);
    WriteControlBlock();
    g.usedEntries = g.startUsedEntries;
    g.blockFreeKB = g.startFreeKB;
  } else {
    std::uint32_t a = g.startBottom;
    while (a < g.top) {
      ReadHeader(a);
      if (!CarriesVdisk(g.header.data())) break;
      const std::uint32_t area = VdiskArea(g.header.data());
      BlockMove(g.zerosLinear, a, 12);
      if (area == 0) break;
      a += area;
    }
    g.bottom = g.startBottom;
  }
}

void InitExtendedMemory() {
  g = State{};
  g.table.fill(0);
  for (int d = 1; d <= 5; ++d) {
    std::uint8_t* desc = g.table.data() + 8 * d;
    Put16(desc, 0xFFFF);
    desc[5] = 0x93;
  }
  g.tableLinear = LinearOf(g.table.data(), g.table.size());
  g.headerLinear = LinearOf(g.header.data(), g.header.size());
  g.zerosLinear = LinearOf(g.zeros.data(), g.zeros.size());
  g.blockLinear = LinearOf(g.block.data(), g.block.size());
  Put24(g.table.data() + 8 + 2, g.tableLinear);
  const std::uint8_t* model = platform::PhysicalPointer(platform::kModelByteAddress, 1);
  g.usable = platform::DosVersion().major == 3 && model && *model == platform::kModelAT;
  if (g.usable) {
    FreeExtendedKB();
    g.haveStart = true;
    g.startControlBlock = g.controlBlock;
    g.startBottom = g.bottom;
    g.startFreeKB = g.blockFreeKB;
    g.startUsedEntries = g.usedEntries;
  }
  platform::AddExitProc(&EndExtendedMemory);
}

bool ExtendedMemoryUsable() { return g.usable; }
bool UsesControlBlock() { return g.controlBlock; }
const std::uint8_t* DescriptorTable() { return g.table.data(); }

}  // namespace kurvan::store
