// A general in-memory sort: the caller hands elements over one by one (put), the sort
// orders them by the caller's less-than, and the caller takes them back in order (get).
#pragma once
#include <cstdint>
#include <functional>

namespace kurvan::app {

enum SortResult : int { SortOk = 0, SortNoMemory = 1, SortTooMany = 2 };

// n: elements announced (0: not known, up to 65534). elementSize: bytes per element
// (0: length-prefixed strings of up to 255 characters). put calls SortRelease for each
// element; get calls SortReturn until it answers false.
int SortRecords(int n, int elementSize, const std::function<void()>& put,
                const std::function<bool(const void*, const void*)>& less,
                const std::function<void()>& get);

// Inside put: hands one element over (elementSize bytes, or a length-prefixed string).
void SortRelease(const void* element);
// Inside get: copies the next element in sorted order; false when none is left.
bool SortReturn(void* element);

}  // namespace kurvan::app
