#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/exitchain.h"
#include "platform/settings.h"

namespace kurvan::platform {

namespace {

constexpr std::uint32_t kLive = 0x4B524D31;  // marks a block handed out by GetMem

// Every block carries its bookkeeping in front of it; the blocks form a list in the
// order they were allocated, so that releasing to a mark frees from the newest back.
struct alignas(std::max_align_t) Header {
  Header* prev;
  Header* next;
  std::size_t size;
  HeapMark seq;
  std::uint32_t magic;
};

struct Heap {
  std::size_t limit = kDefaultHeapKB * 1024;
  std::size_t used = 0;
  HeapMark nextSeq = 1;
  bool soft = false;
  Header* oldest = nullptr;
  Header* newest = nullptr;
};
Heap& TheHeap() {
  static Heap heap;
  return heap;
}

void Unlink(Heap& h, Header* b) {
  (b->prev ? b->prev->next : h.oldest) = b->next;
  (b->next ? b->next->prev : h.newest) = b->prev;
  h.used -= b->size;
  b->magic = 0;
  std::free(b);
}

}  // namespace

void InitHeap(std::size_t limitBytes) {
  Heap& h = TheHeap();
  while (h.newest) Unlink(h, h.newest);
  h.used = 0;
  h.soft = false;
  h.limit = limitBytes ? limitBytes : SettingNumber("KURVAN_HEAP_KB", kDefaultHeapKB) * 1024;
}

void* GetMem(std::size_t n) {
  Heap& h = TheHeap();
  if (n == 0) n = 1;
  Header* b = n > h.limit - h.used ? nullptr : static_cast<Header*>(std::calloc(1, sizeof(Header) + n));
  if (!b) {
    if (h.soft) return nullptr;
    RunTimeError(203);
  }
  b->size = n;
  b->seq = h.nextSeq++;
  b->magic = kLive;
  b->prev = h.newest;
  b->next = nullptr;
  (h.newest ? h.newest->next : h.oldest) = b;
  h.newest = b;
  h.used += n;
  return b + 1;
}

void FreeMem(void* p, std::size_t) {
  if (!p) return;
  Header* b = static_cast<Header*>(p) - 1;
  if (b->magic != kLive) RunTimeError(204);  // invalid pointer operation
  Unlink(TheHeap(), b);
}

std::size_t MemAvail() { return TheHeap().limit - TheHeap().used; }
std::size_t MaxAvail() { return MemAvail(); }

void SetHeapSoftFail(bool soft) { TheHeap().soft = soft; }
bool HeapSoftFail() { return TheHeap().soft; }

HeapMark MarkHeap() { return TheHeap().nextSeq; }

void ReleaseHeap(HeapMark mark) {
  Heap& h = TheHeap();
  while (h.newest && h.newest->seq >= mark) Unlink(h, h.newest);
}

}  // namespace kurvan::platform
