// The program's heap: an accounting heap with a fixed limit, standing in for the
// DOS heap (MemAvail, MaxAvail, mark and release, soft or hard allocation failure).
#pragma once
#include <cstddef>
#include <cstdint>

namespace kurvan::platform {

inline constexpr std::size_t kDefaultHeapKB = 4096;

// Starts an empty heap of limitBytes (KURVAN_HEAP_KB when 0 is passed); fail-hard mode.
void InitHeap(std::size_t limitBytes = 0);

// Allocates n bytes (zeroed). On shortage: run-time error 203, or nullptr in soft mode.
void* GetMem(std::size_t n);
// Frees a block obtained from GetMem; nullptr is accepted. n is the size asked for.
void FreeMem(void* p, std::size_t n);

std::size_t MemAvail();  // total free bytes
std::size_t MaxAvail();  // largest block that can be served

// Allocation failure returns nullptr (true) or is run-time error 203 (false).
void SetHeapSoftFail(bool soft);
bool HeapSoftFail();

// Mark/release: releasing frees every block allocated after the mark was taken.
using HeapMark = std::uint64_t;
HeapMark MarkHeap();
void ReleaseHeap(HeapMark mark);

// RAII switch to soft failure for the scope (restores the previous mode).
class SoftFailScope {
 public:
  SoftFailScope() : prev_(HeapSoftFail()) { SetHeapSoftFail(true); }
  ~SoftFailScope() { SetHeapSoftFail(prev_); }
  SoftFailScope(const SoftFailScope&) = delete;
  SoftFailScope& operator=(const SoftFailScope&) = delete;

 private:
  bool prev_;
};

}  // namespace kurvan::platform
