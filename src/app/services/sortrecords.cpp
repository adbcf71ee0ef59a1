/*
 * Sorts elements that callbacks hand over and fetch back, moving only table entries while it
 * works. SortRecords sets up a SortJob and publishes it through g_job; put fills the table through
 * SortRelease, QuickSort orders it, and get reads it through SortReturn. SortRelease returns
 * nothing, so its errors stay as flags in the job until put has ended and SortRecords turns them
 * into a result. Without a current job both functions do nothing.
 */
#include "app/services/sortrecords.h"

#include <cstring>
#include <random>
#include <vector>

#include "platform/memory.h"

namespace kurvan::app {

namespace {

constexpr int kPageEntries = 4096;
// 16 pages of 4096 make 65536 entries, enough for the 65534 allowed when the count is not known.
constexpr int kUnknownCountPages = 16;

// The sort in progress: entries hold elements of up to four bytes directly and larger
// ones as references to heap copies; the table grows in pages of 4096 entries.
struct SortJob {
  int capacity = 0;
  int count = 0;
  int elementSize = 0;
  int storedSize = 0;  // bytes one element occupies
  bool direct = false;
  // Once failed or tooMany is set, further elements are ignored, and neither the sorting nor get
  // takes place.
  bool failed = false;
  bool tooMany = false;
  int nextOut = 0;
  // The pages come from GetMem and go back through ReleaseHeap in SortRecords; the vector frees
  // only its own list of pointers.
  std::vector<std::uintptr_t*> pages;
};
// SortRelease and SortReturn have no job parameter and find the job here.
SortJob* g_job = nullptr;

// Entry 5000 is slot 904 of page 1.
std::uintptr_t& Entry(SortJob& job, int i) { return job.pages[static_cast<std::size_t>(i / kPageEntries)][i % kPageEntries]; }

// A direct element lives in the entry itself, so the result points into the entry and sees every
// change to it. That is why the entry comes by reference.
const void* ElementOf(SortJob& job, std::uintptr_t& entry) {
  return job.direct ? static_cast<const void*>(&entry) : reinterpret_cast<const void*>(entry);
}

// A string of 6 characters takes 7 bytes, its length byte included.
int ElementBytes(const SortJob& job, const void* element) {
  if (job.elementSize != 0) return job.elementSize;
  return 1 + *static_cast<const std::uint8_t*>(element);
}

// Quicksort over the entry table with its own stack of pending ranges; the pivot of
// each range is taken at random, and the smaller part is always sorted first so the
// stack stays shallow.
void QuickSort(SortJob& job, const std::function<bool(const void*, const void*)>& less) {
  // The fixed seed makes the pivots, and with them the order of equal elements, repeatable for the
  // same input.
  std::minstd_rand random(12345);
  std::vector<std::pair<int, int>> stack;
  if (job.count > 1) stack.emplace_back(0, job.count - 1);
  while (!stack.empty()) {
    auto [lo, hi] = stack.back();
    stack.pop_back();
    while (lo < hi) {
      int p = lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
      // A copy, because the swaps below can move the pivot's entry while pv is still in use.
      std::uintptr_t pivot = Entry(job, p);
      const void* pv = ElementOf(job, pivot);
      int i = lo, j = hi;
      // Both scans stop at elements equal to the pivot, which keeps them inside the range. This
      // relies on less being strict; if it held for equal elements, a scan could run past the end.
      // Equal elements can change their order.
      while (i <= j) {
        while (less(ElementOf(job, Entry(job, i)), pv)) ++i;
        while (less(pv, ElementOf(job, Entry(job, j)))) --j;
        if (i <= j) {
          std::swap(Entry(job, i), Entry(job, j));
          ++i;
          --j;
        }
      }
      // With lo 0, hi 9, i 4 and j 3 the left part is smaller (3 < 5): 4 to 9 goes on the stack
      // and the loop continues with 0 to 3.
      if (j - lo < hi - i) {
        if (i < hi) stack.emplace_back(i, hi);
        hi = j;
      } else {
        if (lo < j) stack.emplace_back(lo, j);
        lo = i;
      }
    }
  }
}

}  // namespace

void SortRelease(const void* element) {
  SortJob* job = g_job;
  if (!job || job->failed || job->tooMany) return;
  if (job->count >= job->capacity) {
    job->tooMany = true;
    return;
  }
  std::uintptr_t& entry = Entry(*job, job->count);
  if (job->direct) {
    std::memcpy(&entry, element, static_cast<std::size_t>(job->elementSize));
  } else {
    int bytes = ElementBytes(*job, element);
    void* copy = platform::GetMem(static_cast<std::size_t>(bytes));
    if (!copy) {
      job->failed = true;
      return;
    }
    std::memcpy(copy, element, static_cast<std::size_t>(bytes));
    entry = reinterpret_cast<std::uintptr_t>(copy);
  }
  // Counted only after the element is stored, so a failed copy leaves no half-filled entry in the
  // range.
  ++job->count;
}

bool SortReturn(void* element) {
  SortJob* job = g_job;
  if (!job || job->nextOut >= job->count) return false;
  std::uintptr_t& entry = Entry(*job, job->nextOut++);
  const void* src = ElementOf(*job, entry);
  std::memcpy(element, src, static_cast<std::size_t>(job->direct ? job->elementSize : ElementBytes(*job, src)));
  return true;
}

int SortRecords(int n, int elementSize, const std::function<void()>& put,
                const std::function<bool(const void*, const void*)>& less,
                const std::function<void()>& get) {
  platform::SoftFailScope soft;
  platform::HeapMark mark = platform::MarkHeap();
  SortJob job;
  job.elementSize = elementSize;
  job.direct = elementSize > 0 && elementSize <= static_cast<int>(sizeof(std::uint32_t));
  // 4096 elements need one page, 4097 need two.
  int pages = n == 0 ? kUnknownCountPages : (n % kPageEntries == 0 ? n / kPageEntries : n / kPageEntries + 1);
  job.capacity = n == 0 ? 65534 : n;
  int result = SortOk;
  // The element buffer of one element the caller works through.
  if (!platform::GetMem(elementSize == 0 ? 256 : static_cast<std::size_t>(elementSize))) result = SortNoMemory;
  for (int p = 0; p < pages && result == SortOk; ++p) {
    auto* page = static_cast<std::uintptr_t*>(platform::GetMem(kPageEntries * sizeof(std::uintptr_t)));
    if (!page) result = SortNoMemory;
    // A null page can be added too, but result is then no longer SortOk and put is not called.
    job.pages.push_back(page);
  }
  // Kept so that a sort started inside a callback gives the outer one its job back.
  SortJob* previous = g_job;
  g_job = &job;
  if (result == SortOk) {
    put();
    if (job.tooMany)
      result = SortTooMany;
    else if (job.failed)
      result = SortNoMemory;
  }
  if (result == SortOk) {
    QuickSort(job, less);
    get();
  }
  g_job = previous;
  // Has to wait until get has returned, since SortReturn still reads the heap copies.
  platform::ReleaseHeap(mark);
  return result;
}

}  // namespace kurvan::app
