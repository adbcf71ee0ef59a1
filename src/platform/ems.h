// An expanded-memory manager (LIM EMS 3.2) for the emulated PC, reached through
// interrupt 67h, with the device "EMMXXXX0" that programs open to find it.
// Absent by default; KURVAN_EMS_PAGES=n installs one with n free 16 KB pages.
//
// Functions (AH in, status in AH: 0 success, 80h-8Fh as LIM EMS defines them):
//   40h status                     41h page frame: BX = segment (D000h)
//   42h pages: BX = free, DX = total
//   43h allocate BX pages: DX = handle     (85h no handle, 87h/88h not enough pages,
//                                           89h zero pages asked)
//   44h map: AL = physical page 0-3, BX = logical page (FFFFh unmaps), DX = handle
//                                          (83h bad handle, 8Ah bad logical, 8Bh bad physical)
//   45h free DX                    46h version: AL = 32h
//   4Bh handle count: BX           any other AH: 84h
// The page frame is 64 KB at D000:0000 (four physical pages of 16 KB); a mapped
// logical page is visible there (through machine.h's PhysicalPointer) without copying;
// a pointer into the frame is valid until the next map call (fetch it again after one).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/vectors.h"

namespace kurvan::platform {

inline constexpr std::uint16_t kEmsFrameSegment = 0xD000;
inline constexpr std::size_t kEmsPageSize = 16384;

// Installs a driver with `pages` free pages (KURVAN_EMS_PAGES when kEmsFromSetting; no
// driver when that is unset), or removes the driver (vector 67h back to pass-through,
// the page frame gone, the device closed).
inline constexpr long kEmsFromSetting = -1;
inline constexpr long kEmsNone = -2;
void InitEmsDriver(long pages = kEmsFromSetting);

// Whether a driver is installed (the device "EMMXXXX0" exists).
bool EmsInstalled();
// Tests: the status the driver reports for function 40h (0 = working, 80h/81h faults)
// and a switch that makes every allocation fail as on a manager whose handles run out.
void SetEmsStatus(std::uint8_t status);
void SetEmsAllocationFails(bool fails);
// Tests: unallocated pages and open handles.
std::size_t EmsFreePagesNow();
std::size_t EmsOpenHandles();

// The int 67h handler itself (also reachable through Intr(0x67, regs)).
void ExpandedMemoryService(Regs& r);

}  // namespace kurvan::platform
