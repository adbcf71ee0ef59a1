#include "platform/xms.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/vectors.h"

namespace kurvan::platform {

namespace {

// The arena is mapped from the system's zero pages: it reads as zeroed from the start,
// and a page takes memory only once something is written to it. Start-up neither waits
// for megabytes to be cleared nor keeps them resident.
class ArenaMemory {
 public:
  ~ArenaMemory() { Release(); }
  void Assign(std::size_t bytes) {
    Release();
    if (bytes == 0) return;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(p);
    size_ = bytes;
  }
  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  void Release() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
  }
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

ArenaMemory& Arena() {
  static ArenaMemory arena;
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
  arena.Assign(sizeKB * 1024);
  SetVector(0x15, &BiosSystemService);
}

std::size_t XmsArenaKB() { return Arena().size() / 1024; }

std::uint8_t* XmsArenaData() { return Arena().data(); }

}  // namespace kurvan::platform
