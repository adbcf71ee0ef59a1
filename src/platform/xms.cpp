#include "platform/xms.h"

#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/vectors.h"

namespace kurvan::platform {

namespace {

std::vector<std::uint8_t>& Arena() {
  static std::vector<std::uint8_t> arena;
  return arena;
}

// Host memory behind n bytes at any linear address (conventional or extended).
std::uint8_t* LinearPointer(std::uint32_t linear, std::size_t n) {
  if (linear < kExtendedBase) return PhysicalPointer(linear, n);
  auto& arena = Arena();
  const std::size_t off = linear - kExtendedBase;
  if (off > arena.size() || n > arena.size() - off) return nullptr;
  return arena.data() + off;
}

std::uint32_t DescriptorBase(const std::uint8_t* d) {
  return static_cast<std::uint32_t>(d[2]) | static_cast<std::uint32_t>(d[3]) << 8 |
         static_cast<std::uint32_t>(d[4]) << 16 | static_cast<std::uint32_t>(d[7]) << 24;
}

void Fail(Regs& r, std::uint8_t status) {
  r.set_ah(status);
  r.cf = true;
  r.zf = false;
}

void BlockMoveService(Regs& r) {
  const std::uint32_t words = r.cx;
  if (words > 0x8000) return Fail(r, 0x01);
  const RealAddress tableAddress{r.es, r.si};
  const std::uint8_t* table = PhysicalPointer(tableAddress.Linear(), 48);
  if (!table) return Fail(r, 0x02);
  const std::size_t bytes = static_cast<std::size_t>(words) * 2;
  std::uint8_t* src = LinearPointer(DescriptorBase(table + 16), bytes);
  std::uint8_t* dst = LinearPointer(DescriptorBase(table + 24), bytes);
  if (!src || !dst) return Fail(r, 0x02);
  if (bytes) std::memmove(dst, src, bytes);
  r.set_ah(0);
  r.cf = false;
  r.zf = true;
}

}  // namespace

void BiosSystemService(Regs& r) {
  switch (r.ah()) {
    case 0x88: {
      const std::size_t kb = Arena().size() / 1024;
      r.ax = static_cast<std::uint16_t>(kb > 0xFFFF ? 0xFFFF : kb);
      r.cf = false;
      return;
    }
    case 0x87:
      return BlockMoveService(r);
    default:
      return Fail(r, 0x86);
  }
}

void InitXmsArena(std::size_t sizeKB) {
  if (sizeKB == kUseSetting) sizeKB = SettingNumber("KURVAN_XMS_KB", kDefaultXmsKB);
  if (sizeKB > 0xFFFF) sizeKB = 0xFFFF;  // what int 15h 88h can report
  auto& arena = Arena();
  arena.assign(sizeKB * 1024, 0);
  arena.shrink_to_fit();
  SetVector(0x15, &BiosSystemService);
}

std::size_t XmsArenaKB() { return Arena().size() / 1024; }

std::uint8_t* XmsArenaData() { return Arena().data(); }

}  // namespace kurvan::platform
