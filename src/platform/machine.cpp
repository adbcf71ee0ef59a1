#include "platform/machine.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/exitchain.h"

namespace kurvan::platform {

namespace {

constexpr std::uint32_t kConventionalStart = 0x01000;  // above DOS and the vector table
constexpr std::uint32_t kConventionalEnd = 0xA0000;    // 640 KB
constexpr std::uint32_t kRomBase = 0xF0000;
constexpr std::uint32_t kRomSize = 0x10000;

struct Placed {
  std::uint8_t* host;
  std::uint32_t size;
};
struct Upper {
  std::uint32_t size;
  RegionResolver resolve;
};

constexpr std::uint32_t kRomPageSize = 0x1000;
constexpr std::uint32_t kRomPages = kRomSize / kRomPageSize;

// The ROM's bytes. A page is filled when it is first handed out: start-up reads only the
// model byte, and filling all 64 KB would touch sixteen pages of memory for it. Static
// storage, so it starts as the system's zero pages.
std::array<std::uint8_t, kRomSize> g_rom;

struct Machine {
  DosVersionInfo dos{};
  std::uint32_t romPagesFilled = 0;               // bit p: page p shows the ROM
  std::map<std::uint32_t, Placed> conventional;  // by linear base
  std::map<const void*, std::uint32_t> baseOf;    // host block -> linear base
  std::map<std::uint32_t, Upper> upper;           // by linear base

  // The ROM as it comes: 0xFF but for the model bytes.
  void FillRomPage(std::uint32_t page) {
    std::uint8_t* p = g_rom.data() + page * kRomPageSize;
    std::fill(p, p + kRomPageSize, std::uint8_t{0xFF});
    if (page == (kModelByteAddress - kRomBase) / kRomPageSize) {
      g_rom[kModelByteAddress - kRomBase] = kModelAT;
      g_rom[kModelByteAddress + 1 - kRomBase] = 0x00;  // submodel
    }
    romPagesFilled |= 1u << page;
  }
  // The ROM's bytes [offset, offset + n), every page of them filled.
  std::uint8_t* Rom(std::uint32_t offset, std::size_t n) {
    const std::uint32_t last = (offset + static_cast<std::uint32_t>(n ? n - 1 : 0)) / kRomPageSize;
    for (std::uint32_t page = offset / kRomPageSize; page <= last; ++page)
      if (!(romPagesFilled & (1u << page))) FillRomPage(page);
    return g_rom.data() + offset;
  }
  // Pages handed out get their first bytes again; the others are filled when first used.
  void ResetRom() {
    for (std::uint32_t page = 0; page < kRomPages; ++page)
      if (romPagesFilled & (1u << page)) FillRomPage(page);
  }
};

Machine& M() {
  static Machine machine;
  return machine;
}

std::uint32_t RoundUpParagraph(std::uint32_t v) { return (v + 15u) & ~15u; }

}  // namespace

DosVersionInfo DosVersion() { return M().dos; }

void SetDosVersion(std::uint8_t major, std::uint8_t minor) { M().dos = DosVersionInfo{major, minor}; }

void SetBiosModelByte(std::uint8_t model) { *M().Rom(kModelByteAddress - kRomBase, 1) = model; }

RealAddress PlaceInConventional(void* p, std::size_t n) {
  Machine& m = M();
  if (auto it = m.baseOf.find(p); it != m.baseOf.end()) {
    const std::uint32_t base = it->second;
    if (m.conventional[base].size >= n)
      return RealAddress{static_cast<std::uint16_t>(base >> 4), 0};
    RemoveFromConventional(p);  // grown: place it anew
  }
  if (n == 0) n = 1;
  if (n > 0x10000) RunTimeError(203);
  const auto size = static_cast<std::uint32_t>(n);
  // First fit between the placed blocks.
  std::uint32_t candidate = kConventionalStart;
  for (const auto& [base, block] : m.conventional) {
    if (candidate + size <= base) break;
    candidate = RoundUpParagraph(base + block.size);
  }
  if (candidate + size > kConventionalEnd) RunTimeError(203);
  m.conventional[candidate] = Placed{static_cast<std::uint8_t*>(p), size};
  m.baseOf[p] = candidate;
  return RealAddress{static_cast<std::uint16_t>(candidate >> 4), 0};
}

void RemoveFromConventional(void* p) {
  Machine& m = M();
  auto it = m.baseOf.find(p);
  if (it == m.baseOf.end()) return;
  m.conventional.erase(it->second);
  m.baseOf.erase(it);
}

std::uint8_t* PhysicalPointer(std::uint32_t linear, std::size_t n) {
  Machine& m = M();
  if (linear >= 0x100000 || n > 0x100000 - linear) return nullptr;
  const auto end = linear + static_cast<std::uint32_t>(n);
  if (linear >= kRomBase) return m.Rom(linear - kRomBase, n);
  // The region with the greatest base not above linear.
  if (!m.upper.empty()) {
    auto it = m.upper.upper_bound(linear);
    if (it != m.upper.begin()) {
      --it;
      if (end <= it->first + it->second.size) return it->second.resolve(linear - it->first, n);
    }
  }
  auto it = m.conventional.upper_bound(linear);
  if (it == m.conventional.begin()) return nullptr;
  --it;
  if (end > it->first + it->second.size) return nullptr;
  return it->second.host + (linear - it->first);
}

void MapUpperRegion(std::uint32_t base, std::uint32_t size, RegionResolver resolve) {
  M().upper[base] = Upper{size, std::move(resolve)};
}

void UnmapUpperRegion(std::uint32_t base) { M().upper.erase(base); }

void ResetMachine() {
  Machine& m = M();
  m.dos = DosVersionInfo{};
  m.ResetRom();
  m.conventional.clear();
  m.baseOf.clear();
  m.upper.clear();
}

}  // namespace kurvan::platform
