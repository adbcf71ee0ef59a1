#include "store/record_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dosfile.h"
#include "platform/exitchain.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/vectors.h"
#include "store/exchange_state.h"
#include "store/extended_memory.h"
#include "tui/screen.h"

namespace kurvan::store {

namespace {

constexpr int kMaxExpandedPages = 8;
constexpr std::size_t kReadAheadBytes = 65536;
constexpr std::size_t kWriteBehindBytes = 65536;
constexpr std::uint16_t kNone = 0xFFFF;

struct Cache {
  std::uint8_t* page = nullptr;  // the working page, in conventional memory
  std::uint32_t pageLinear = 0;
  int currentPage = 0;
  bool pageModified = false;
  std::int16_t directory[kSlotsPerPage + 1][kMaxPages];  // [slot 1..7][page 0..15]
  int victimPage = 0;
  int victimSlot = 1;
  CacheBacking kind = kBackingConventional;
  int pageCount = 1;
  std::uint16_t emsHandle = kNone;
  std::uint16_t frameSegment = 0;
  std::array<std::uint32_t, kMaxPages> xmsBlock{};
  // Pages whose backing holds a stored copy; the others are still empty and are made
  // in the working page when needed, so that start-up writes no empty pages out.
  std::array<bool, kMaxPages> stored{};
};

Cache g;

// ---- slots of the working page ------------------------------------------------------

std::uint8_t* Slot(int slot) { return g.page + static_cast<std::size_t>(slot - 1) * kSlotSize; }
std::int16_t SlotIndex(int slot) {
  const std::uint8_t* s = Slot(slot);
  return static_cast<std::int16_t>(s[0] | (s[1] << 8));
}
void SetSlotIndex(int slot, std::int16_t n) {
  std::uint8_t* s = Slot(slot);
  s[0] = static_cast<std::uint8_t>(n & 0xFF);
  s[1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(n) >> 8) & 0xFF);
}
std::uint8_t* SlotRecord(int slot) { return Slot(slot) + 2; }
std::uint8_t& SlotDirty(int slot) { return Slot(slot)[2 + kRecordSize]; }

// ---- expanded memory (int 67h) ---------------------------------------------------------

std::uint8_t EmsCall(platform::Regs& r) {
  platform::Intr(0x67, r);
  return r.ah();
}

bool EmsPresent() {
  platform::dos::File device;
  if (platform::dos::Open(device, "EMMXXXX0", platform::dos::OpenMode::Read) != platform::dos::kOk) return false;
  platform::dos::Close(device);
  return true;
}

bool EmsWorking() {
  platform::Regs r;
  r.set_ah(0x40);
  return EmsCall(r) == 0;
}

std::uint16_t EmsFreePages() {
  platform::Regs r;
  r.set_ah(0x42);
  return EmsCall(r) == 0 ? r.bx : kNone;
}

std::uint16_t EmsFrameSegment() {
  platform::Regs r;
  r.set_ah(0x41);
  return EmsCall(r) == 0 ? r.bx : 0;
}

std::uint16_t EmsAllocate(std::uint16_t pages) {
  platform::Regs r;
  r.set_ah(0x43);
  r.bx = pages;
  return EmsCall(r) == 0 ? r.dx : kNone;
}

bool EmsMap(std::uint8_t physical, std::uint16_t logical, std::uint16_t handle) {
  platform::Regs r;
  r.set_ah(0x44);
  r.set_al(physical);
  r.bx = logical;
  r.dx = handle;
  return EmsCall(r) == 0;
}

bool EmsFree(std::uint16_t handle) {
  platform::Regs r;
  r.set_ah(0x45);
  r.dx = handle;
  return EmsCall(r) == 0;
}

std::uint8_t* FramePage(int physical) {
  return platform::PhysicalPointer(static_cast<std::uint32_t>(g.frameSegment) * 16 + kPageSize * physical, kPageSize);
}

// ---- pages -------------------------------------------------------------------------------

void StorePage(int p) {
  g.stored[static_cast<std::size_t>(p)] = true;
  switch (g.kind) {
    case kBackingExpanded:
      if (EmsMap(0, static_cast<std::uint16_t>(p), g.emsHandle))
        if (std::uint8_t* frame = FramePage(0)) std::memcpy(frame, g.page, kPageSize);
      break;
    case kBackingExtended:
      BlockMove(g.pageLinear, g.xmsBlock[static_cast<std::size_t>(p)], kPageSize / 2);
      break;
    case kBackingConventional:
      break;
  }
}

// The working page as the cache starts it: every slot free.
void MakeEmptyPage() {
  std::memset(g.page, 0, kPageSize);
  for (int s = 1; s <= kSlotsPerPage; ++s) SetSlotIndex(s, -1);
}

void BringIn(int p) {
  if (g.pageModified) StorePage(g.currentPage);
  g.pageModified = false;
  g.currentPage = p;
  if (g.kind != kBackingConventional && !g.stored[static_cast<std::size_t>(p)]) return MakeEmptyPage();
  switch (g.kind) {
    case kBackingExpanded:
      if (EmsMap(1, static_cast<std::uint16_t>(p), g.emsHandle))
        if (const std::uint8_t* frame = FramePage(1)) std::memcpy(g.page, frame, kPageSize);
      break;
    case kBackingExtended:
      BlockMove(g.xmsBlock[static_cast<std::size_t>(p)], g.pageLinear, kPageSize / 2);
      break;
    case kBackingConventional:
      g.currentPage = 0;
      break;
  }
}

void EmptyWorkingPage() {
  for (int s = 1; s <= kSlotsPerPage; ++s) {
    SetSlotIndex(s, -1);
    SlotDirty(s) = 0;
  }
  g.victimSlot = 1;
  for (auto& row : g.directory)
    for (auto& e : row) e = -1;
}

// Directory scan in fill order; stops at the first n or -1.
bool Lookup(int n, int& page, int& slot) {
  for (int p = 0; p < g.pageCount; ++p) {
    for (int s = 1; s <= kSlotsPerPage; ++s) {
      const std::int16_t e = g.directory[s][p];
      if (e == n) {
        page = p;
        slot = s;
        return true;
      }
      if (e == -1) return false;
    }
  }
  return false;
}

void AdvanceVictim() {
  if (++g.victimSlot > kSlotsPerPage) {
    g.victimSlot = 1;
    if (++g.victimPage >= g.pageCount) g.victimPage = 0;
  }
}

// The critical-error code the dialog names a failed write-back with ("Schreibfehler").
constexpr std::uint8_t kWriteFault = 10;

// Runs a write of records until it succeeds or the user gives up (see WriteBackTrouble).
void WriteBack(const std::function<int()>& write) {
  for (;;) {
    const int rc = write();
    if (rc == platform::dos::kOk) return;
    if (WriteBackTrouble) WriteBackTrouble(rc);
    if (!platform::dos::RaiseCriticalError(kWriteFault, true)) platform::RunTimeError(rc);
  }
}

void WriteSlotToFile(int slot) {
  // Evicted records mostly follow each other in the file (the victim rotates over the
  // slots in the order they were filled): gathering them saves a system call a record.
  platform::dos::SetWriteBehind(Exchange.file.file, kWriteBehindBytes);
  WriteBack([&] { return WriteExchangeBytes(Exchange.file, SlotIndex(slot), SlotRecord(slot)); });
}

bool InRange(int n) { return n >= 0 && n <= kMaxStockIndex; }

void EnsureInitialised() {
  if (!g.page) InitRecordCache();
}

bool FirstArgumentIsHeap() {
  const auto& args = platform::ProgramArgs();
  if (args.empty()) return false;
  std::string a = args[0];
  for (char& c : a)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return a == "HEAP";
}

}  // namespace

void ReadStock(StockRecord& rec, int n) {
  if (!InRange(n)) {
    tui::ErrorBeep();
    return;
  }
  EnsureInitialised();
  int page = 0;
  int slot = 0;
  if (Lookup(n, page, slot)) {
    if (page != g.currentPage) BringIn(page);
    DecodeRecord(SlotRecord(slot), rec);
    return;
  }
  if (g.victimPage != g.currentPage) BringIn(g.victimPage);
  slot = g.victimSlot;
  if (SlotDirty(slot)) WriteSlotToFile(slot);
  std::array<std::uint8_t, kRecordSize> buf;
  // The cache is the exchange file's only user: reading ahead is safe, and a pass over
  // the stocks then costs one system call per 29 records instead of one per record.
  platform::dos::SetReadAhead(Exchange.file.file, kReadAheadBytes);
  platform::dos::CheckResult(ReadExchangeBytes(Exchange.file, n, buf.data()));
  DecodeRecord(buf.data(), rec);
  std::memcpy(SlotRecord(slot), buf.data(), kRecordSize);
  SetSlotIndex(slot, static_cast<std::int16_t>(n));
  SlotDirty(slot) = 0;
  g.directory[slot][g.victimPage] = static_cast<std::int16_t>(n);
  g.pageModified = true;
  AdvanceVictim();
}

void WriteStock(const StockRecord& rec, int n) {
  if (!InRange(n)) {
    tui::ErrorBeep();
    return;
  }
  EnsureInitialised();
  std::array<std::uint8_t, kRecordSize> copy;
  EncodeRecord(rec, copy.data());
  int page = 0;
  int slot = 0;
  if (Lookup(n, page, slot)) {
    if (page != g.currentPage) BringIn(page);
    SlotDirty(slot) = 1;
    std::memcpy(SlotRecord(slot), copy.data(), kRecordSize);
    g.pageModified = true;
    return;
  }
  if (g.victimPage != g.currentPage) BringIn(g.victimPage);
  slot = g.victimSlot;
  if (SlotDirty(slot)) WriteSlotToFile(slot);
  std::memcpy(SlotRecord(slot), copy.data(), kRecordSize);
  SetSlotIndex(slot, static_cast<std::int16_t>(n));
  SlotDirty(slot) = 1;
  g.directory[slot][g.victimPage] = static_cast<std::int16_t>(n);
  g.pageModified = true;
  AdvanceVictim();
}

void ForEachStock(int count, const std::function<void(int n, const std::uint8_t* bytes)>& visit) {
  EnsureInitialised();
  count = std::clamp(count, 0, kMaxStockIndex + 1);
  // The changed records, by stock index; the working page first, so that it needs no
  // copy when it holds them all.
  std::vector<std::pair<int, std::vector<std::uint8_t>>> changed;
  auto takeChanged = [&] {
    for (int s = 1; s <= kSlotsPerPage; ++s)
      if (g.directory[s][g.currentPage] >= 0 && SlotDirty(s))
        changed.emplace_back(SlotIndex(s), std::vector<std::uint8_t>(SlotRecord(s), SlotRecord(s) + kRecordSize));
  };
  takeChanged();
  for (int p = 0; p < g.pageCount; ++p) {
    if (p == g.currentPage || g.directory[1][p] < 0) continue;
    BringIn(p);
    takeChanged();
  }
  std::sort(changed.begin(), changed.end());
  auto next = changed.begin();
  auto changedCopy = [&](int n) -> const std::uint8_t* {
    while (next != changed.end() && next->first < n) ++next;
    return next != changed.end() && next->first == n ? next->second.data() : nullptr;
  };
  std::int32_t handed = 0;
  const int rc = ForEachExchangeRecord(
      Exchange.file, count,
      [&](std::int32_t n, const std::uint8_t* bytes) {
        const std::uint8_t* copy = changedCopy(n);
        visit(n, copy ? copy : bytes);
        return true;
      },
      &handed);
  // Stocks beyond the end of the file exist only as changed records in the cache.
  if (rc != platform::dos::kReadPastEnd) platform::dos::CheckResult(rc);
  for (int n = handed; n < count; ++n) {
    const std::uint8_t* copy = changedCopy(n);
    if (!copy) platform::dos::CheckResult(platform::dos::kReadPastEnd);
    visit(n, copy);
  }
}

void CloseExchange(bool& loaded) {
  if (!loaded) return;
  EnsureInitialised();
  g.victimPage = 0;
  BringIn(0);
  for (int p = 0; p < g.pageCount; ++p) {
    for (int s = 1; s <= kSlotsPerPage; ++s)
      if (SlotDirty(s)) WriteSlotToFile(s);
    EmptyWorkingPage();
    StorePage(p);
    if (p != g.pageCount - 1) BringIn(p + 1);
  }
  g.victimPage = 0;
  g.currentPage = 0;
  g.pageModified = false;
  WriteBack([] { return platform::dos::FlushWrites(Exchange.file.file); });
  platform::dos::CheckResult(CloseExchangeFile(Exchange.file));
  loaded = false;
}

void EndRecordCache() {
  if (!g.page) return;
  if (Exchange.loaded && Exchange.recordChanged && Exchange.currentStock >= 0) {
    Exchange.recordChanged = false;
    WriteStock(Exchange.record, Exchange.currentStock);
  }
  CloseExchange(Exchange.loaded);
  tui::ClearWindow();
  if (g.kind == kBackingExpanded && g.emsHandle != kNone) {
    EmsFree(g.emsHandle);
    g.emsHandle = kNone;
  }
}

void InitRecordCache() {
  // A second initialisation (tests) gives the previous expanded pages back and takes the
  // previous working page out of conventional memory; the heap block itself belongs to
  // the heap, which tests start afresh.
  if (g.page) {
    if (g.kind == kBackingExpanded && g.emsHandle != kNone) EmsFree(g.emsHandle);
    platform::RemoveFromConventional(g.page);
  }
  g = Cache{};
  // 1. The working page, empty.
  g.page = static_cast<std::uint8_t*>(platform::GetMem(kPageSize));
  g.pageLinear = platform::PlaceInConventional(g.page, kPageSize).Linear();
  EmptyWorkingPage();
  g.victimPage = 0;
  g.currentPage = 0;
  g.pageModified = false;
  g.kind = kBackingConventional;
  g.pageCount = 1;
  // 2., 3. The backing.
  const std::uint64_t x = static_cast<std::uint64_t>(FreeExtendedKB()) * 1024;
  std::uint16_t freeExpanded = 0;
  if (EmsPresent()) {
    if (EmsWorking()) {
      freeExpanded = EmsFreePages();
      if (freeExpanded == kNone) freeExpanded = 0;
      const std::uint64_t e = static_cast<std::uint64_t>(freeExpanded) * kPageSize;
      g.kind = x >= e ? kBackingExtended : kBackingExpanded;
      if (g.kind == kBackingExtended && x <= kPageSize) g.kind = kBackingConventional;
      if (g.kind == kBackingExpanded && e <= kPageSize) g.kind = kBackingConventional;
    }
  } else {
    g.kind = x > kPageSize ? kBackingExtended : kBackingConventional;
  }
  // 4. HEAP keeps the cache in conventional memory.
  if (FirstArgumentIsHeap()) g.kind = kBackingConventional;
  // 5. Expanded memory: up to 8 pages under one handle.
  if (g.kind == kBackingExpanded) {
    const int count = std::min<int>(kMaxExpandedPages, freeExpanded);
    g.emsHandle = EmsAllocate(static_cast<std::uint16_t>(count));
    g.frameSegment = g.emsHandle == kNone ? 0 : EmsFrameSegment();
    if (g.emsHandle == kNone || g.frameSegment == 0) {
      // Nothing obtained: the working page is the only page.
      if (g.emsHandle != kNone) EmsFree(g.emsHandle);
      g.emsHandle = kNone;
      g.kind = kBackingConventional;
    } else {
      g.pageCount = count;
    }
  }
  // 6. Extended memory: up to 16 blocks of 16 KB; only blocks obtained count.
  if (g.kind == kBackingExtended) {
    const int count = std::min<int>(kMaxPages, FreeExtendedKB() / 16);
    int obtained = 0;
    for (int p = 0; p < count; ++p) {
      const std::uint32_t block = AllocExtended(16);
      if (block == 0) break;
      g.xmsBlock[static_cast<std::size_t>(p)] = block;
      ++obtained;
      g.pageCount = obtained;
    }
    if (obtained == 0) {
      g.kind = kBackingConventional;
      g.pageCount = 1;
    }
  }
  platform::AddExitProc(&EndRecordCache);
}

CacheStatus RecordCacheStatus() {
  CacheStatus s;
  s.backing = g.kind;
  s.pageCount = g.pageCount;
  s.currentPage = g.currentPage;
  s.victimPage = g.victimPage;
  s.victimSlot = g.victimSlot;
  s.pageModified = g.pageModified;
  s.emsHandle = g.emsHandle;
  return s;
}

std::int16_t CacheDirectoryEntry(int slot, int page) {
  if (slot < 1 || slot > kSlotsPerPage || page < 0 || page >= kMaxPages) return -1;
  return g.directory[slot][page];
}

}  // namespace kurvan::store
