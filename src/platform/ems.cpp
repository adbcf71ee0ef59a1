/*
 * Interrupt 67h is answered here from a single driver record: a table of handles, each owning its
 * 16 KB pages, and four frame slots that name a handle and a logical page. Mapping only rewrites a
 * slot; ResolveFrame, registered for the page frame's region, looks the slot up for each address
 * asked for. InitEmsDriver has to run first, since without an installed driver the handler returns
 * with the registers untouched.
 */
#include "platform/ems.h"

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/settings.h"

namespace kurvan::platform {

namespace {

constexpr std::uint32_t kFrameBase = static_cast<std::uint32_t>(kEmsFrameSegment) * 16u;
constexpr int kPhysicalPages = 4;
constexpr std::size_t kMaxHandles = 255;

using Page = std::array<std::uint8_t, kEmsPageSize>;

struct Mapping {
  int handle = -1;  // -1: nothing mapped
  std::size_t logical = 0;
};

struct Driver {
  bool installed = false;
  std::uint8_t status = 0;
  bool allocationFails = false;
  std::size_t totalPages = 0;
  std::size_t freePages = 0;
  // Invariant: freePages plus the pages held in this table equals totalPages, so Allocate and Free
  // change both sides together.
  std::map<int, std::vector<std::unique_ptr<Page>>> handles;
  std::array<Mapping, kPhysicalPages> frame{};
};

// What an unmapped physical page shows. Static storage, apart from the driver, whose
// construction would otherwise clear its 16 KB at every start.
Page g_unmapped;

Driver& D() {
  static Driver driver;
  return driver;
}

// Offset 0x5000 gives slot 1 and 0x1000 within it, leaving room for n up to 12288 bytes. A longer
// stretch is refused because neighbouring slots may show pages that are not adjacent in memory.
std::uint8_t* ResolveFrame(std::uint32_t offset, std::size_t n) {
  Driver& d = D();
  const std::size_t phys = offset / kEmsPageSize;
  const std::size_t within = offset % kEmsPageSize;
  if (phys >= kPhysicalPages || within + n > kEmsPageSize) return nullptr;  // spans pages
  const Mapping& m = d.frame[phys];
  if (m.handle < 0) return g_unmapped.data() + within;
  // Needs no check of its own: Map stores only pairs it has checked, and Free clears a handle's
  // slots before erasing it.
  return d.handles[m.handle][m.logical]->data() + within;
}

void Status(Regs& r, std::uint8_t s) { r.set_ah(s); }

void Allocate(Regs& r) {
  Driver& d = D();
  const std::size_t n = r.bx;
  if (n == 0) return Status(r, 0x89);
  if (n > d.totalPages) return Status(r, 0x87);
  if (n > d.freePages) return Status(r, 0x88);
  if (d.allocationFails || d.handles.size() >= kMaxHandles) return Status(r, 0x85);
  // The lowest unused number is taken, so with 1 and 3 open the next handle is 2.
  int handle = 1;  // handle 0 belongs to the operating system
  while (d.handles.count(handle)) ++handle;
  auto& pages = d.handles[handle];
  for (std::size_t i = 0; i < n; ++i) pages.push_back(std::make_unique<Page>());
  d.freePages -= n;
  r.dx = static_cast<std::uint16_t>(handle);
  Status(r, 0);
}

void Map(Regs& r) {
  Driver& d = D();
  const int handle = r.dx;
  auto it = d.handles.find(handle);
  if (it == d.handles.end()) return Status(r, 0x83);
  const std::size_t phys = r.al();
  if (phys >= kPhysicalPages) return Status(r, 0x8B);
  // Must come before the range check. A handle holds at most 65535 pages, numbered 0 to FFFEh, so
  // FFFFh never names a real one.
  if (r.bx == 0xFFFF) {
    d.frame[phys] = Mapping{};
    return Status(r, 0);
  }
  if (r.bx >= it->second.size()) return Status(r, 0x8A);
  d.frame[phys] = Mapping{handle, r.bx};
  Status(r, 0);
}

void Free(Regs& r) {
  Driver& d = D();
  const int handle = r.dx;
  auto it = d.handles.find(handle);
  if (it == d.handles.end()) return Status(r, 0x83);
  for (auto& m : d.frame)
    if (m.handle == handle) m = Mapping{};
  d.freePages += it->second.size();
  d.handles.erase(it);
  Status(r, 0);
}

}  // namespace

void ExpandedMemoryService(Regs& r) {
  Driver& d = D();
  if (!d.installed) return;
  const std::uint8_t fn = r.ah();
  // A fault status answers every function except 40h before any state changes.
  if (d.status != 0 && fn != 0x40) return Status(r, d.status);
  switch (fn) {
    case 0x40:
      return Status(r, d.status);
    case 0x41:
      r.bx = kEmsFrameSegment;
      return Status(r, 0);
    case 0x42:
      r.bx = static_cast<std::uint16_t>(d.freePages);
      r.dx = static_cast<std::uint16_t>(d.totalPages);
      return Status(r, 0);
    case 0x43:
      return Allocate(r);
    case 0x44:
      return Map(r);
    case 0x45:
      return Free(r);
    case 0x46:
      r.set_al(0x32);
      return Status(r, 0);
    case 0x4B:
      r.bx = static_cast<std::uint16_t>(d.handles.size());
      return Status(r, 0);
    default:
      return Status(r, 0x84);
  }
}

void InitEmsDriver(long pages) {
  Driver& d = D();
  d.handles.clear();
  d.frame.fill(Mapping{});
  d.status = 0;
  d.allocationFails = false;
  UnmapUpperRegion(kFrameBase);
  if (pages == kEmsFromSetting) {
    const std::size_t unset = static_cast<std::size_t>(-1);
    const std::size_t n = SettingNumber("KURVAN_EMS_PAGES", unset);
    pages = n == unset ? kEmsNone : static_cast<long>(n > 0xFFFF ? 0xFFFF : n);
  }
  if (pages < 0) {
    d.installed = false;
    d.totalPages = d.freePages = 0;
    // Cleared only while it still points here, so a handler someone else put on the vector stays.
    if (GetVector(0x67) == &ExpandedMemoryService) SetVector(0x67, nullptr);
    return;
  }
  // The counts are reported in 16-bit registers, hence the cap.
  if (pages > 0xFFFF) pages = 0xFFFF;
  d.installed = true;
  d.totalPages = d.freePages = static_cast<std::size_t>(pages);
  MapUpperRegion(kFrameBase, kPhysicalPages * kEmsPageSize, &ResolveFrame);
  SetVector(0x67, &ExpandedMemoryService);
}

bool EmsInstalled() { return D().installed; }
void SetEmsStatus(std::uint8_t status) { D().status = status; }
void SetEmsAllocationFails(bool fails) { D().allocationFails = fails; }
std::size_t EmsFreePagesNow() { return D().freePages; }
std::size_t EmsOpenHandles() { return D().handles.size(); }

}  // namespace kurvan::platform
