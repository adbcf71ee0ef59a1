// Extended memory of the emulated PC/AT and its BIOS services (interrupt 15h):
//   AH = 88h  extended memory size: AX = KB above 1 MB, carry clear.
//   AH = 87h  block move: CX = word count (at most 8000h), ES:SI = the real-mode address
//             of a 48-byte descriptor table (GDT layout; descriptor 2 = source,
//             descriptor 3 = destination, 24-bit base in bytes 2-4 plus byte 7 as the
//             386 high byte). AH = 0 and carry clear on success; AH = 02h and carry set
//             when a range lies outside memory; AH = 01h for a bad word count.
//   any other AH: AH = 86h, carry set (function not supported).
// Addresses below 1 MB reach the emulated conventional memory (machine.h); addresses
// from 0x100000 reach the arena. The arena has KURVAN_XMS_KB KB (default 4096; 0 = an
// AT without extended memory) and starts zeroed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/vectors.h"

namespace kurvan::platform {

inline constexpr std::size_t kDefaultXmsKB = 4096;
inline constexpr std::uint32_t kExtendedBase = 0x100000;

// Builds the arena (sizeKB; KURVAN_XMS_KB when kUseSetting) and installs the int 15h
// handler in the vector table.
inline constexpr std::size_t kUseSetting = static_cast<std::size_t>(-1);
void InitXmsArena(std::size_t sizeKB = kUseSetting);

// The arena's size in KB.
std::size_t XmsArenaKB();
// Host view of the arena (tests inspect it or place other programs' markers in it);
// byte 0 is linear address 0x100000.
std::uint8_t* XmsArenaData();

// The int 15h handler itself (also reachable through Intr(0x15, regs)).
void BiosSystemService(Regs& r);

}  // namespace kurvan::platform
