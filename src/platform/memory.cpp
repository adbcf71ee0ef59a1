#include "platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/exitchain.h"
#include "platform/settings.h"

namespace kurvan::platform {

namespace {
struct Block {
  std::size_t size;
  HeapMark seq;
};
struct Heap {
  std::size_t limit = kDefaultHeapKB * 1024;
  std::size_t used = 0;
  HeapMark nextSeq = 1;
  bool soft = false;
  std::map<void*, Block> blocks;
};
Heap& TheHeap() {
  static Heap heap;
  return heap;
}
}  // namespace

void InitHeap(std::size_t limitBytes) {
  Heap& h = TheHeap();
  for (auto& [p, b] : h.blocks) std::free(p);
  h.blocks.clear();
  h.used = 0;
  h.soft = false;
  h.limit = limitBytes ? limitBytes : SettingNumber("KURVAN_HEAP_KB", kDefaultHeapKB) * 1024;
}

void* GetMem(std::size_t n) {
  Heap& h = TheHeap();
  if (n == 0) n = 1;
  if (n > h.limit - h.used) {
    if (h.soft) return nullptr;
    RunTimeError(203);
  }
  void* p = std::calloc(1, n);
  if (!p) {
    if (h.soft) return nullptr;
    RunTimeError(203);
  }
  h.blocks[p] = Block{n, h.nextSeq++};
  h.used += n;
  return p;
}

void FreeMem(void* p, std::size_t) {
  if (!p) return;
  Heap& h = TheHeap();
  auto it = h.blocks.find(p);
  if (it == h.blocks.end()) RunTimeError(204);  // invalid pointer operation
  h.used -= it->second.size;
  h.blocks.erase(it);
  std::free(p);
}

std::size_t MemAvail() { return TheHeap().limit - TheHeap().used; }
std::size_t MaxAvail() { return MemAvail(); }

void SetHeapSoftFail(bool soft) { TheHeap().soft = soft; }
bool HeapSoftFail() { return TheHeap().soft; }

HeapMark MarkHeap() { return TheHeap().nextSeq; }

void ReleaseHeap(HeapMark mark) {
  Heap& h = TheHeap();
  for (auto it = h.blocks.begin(); it != h.blocks.end();) {
    if (it->second.seq >= mark) {
      h.used -= it->second.size;
      std::free(it->first);
      it = h.blocks.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kurvan::platform
