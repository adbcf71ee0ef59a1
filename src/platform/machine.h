// The emulated PC's identity and its real-mode address space (the first megabyte).
//
// Code that talks to the BIOS or to a memory driver passes real-mode addresses
// (segment:offset, or the 20-bit linear address segment * 16 + offset). Host memory that
// such a call has to reach is given a place in the emulated conventional memory with
// PlaceInConventional; PhysicalPointer turns a linear address back into host memory.
// The address space holds: conventional memory 0x00500-0x9FFFF (blocks placed there),
// the expanded-memory page frame (when a driver is installed, see ems.h) and the BIOS
// ROM at 0xF0000-0xFFFFF with the model byte at 0xFFFFE.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kurvan::platform {

// --- identity -----------------------------------------------------------------------

struct DosVersionInfo {
  std::uint8_t major = 3;
  std::uint8_t minor = 30;
};
// DOS version as int 21h function 30h reports it: 3.30 on the emulated machine.
DosVersionInfo DosVersion();
// Seam for tests (on DOS 4 and later the program gives up extended memory).
void SetDosVersion(std::uint8_t major, std::uint8_t minor);

inline constexpr std::uint32_t kModelByteAddress = 0xFFFFE;
inline constexpr std::uint8_t kModelAT = 0xFC;
// The BIOS model byte (at physical 0xFFFFE); 0xFC (PC/AT) on the emulated machine.
void SetBiosModelByte(std::uint8_t model);

// --- real-mode address space --------------------------------------------------------

struct RealAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::uint32_t Linear() const { return static_cast<std::uint32_t>(segment) * 16u + offset; }
};

// Gives the host block [p, p + n) a paragraph-aligned place in conventional memory and
// returns its address (offset 0). Placing the same block again returns the same
// address. n must be at most 64 KB. A run-time error 203 when conventional memory is
// full (it never is in this program: only a few small buffers are placed).
RealAddress PlaceInConventional(void* p, std::size_t n);
// Takes a placed block out again (nothing for a block that was never placed).
void RemoveFromConventional(void* p);

// Host memory behind n bytes at a linear address below 1 MB, or nullptr when the range
// is not wholly inside one region (a placed block, the page frame, the ROM).
std::uint8_t* PhysicalPointer(std::uint32_t linear, std::size_t n);

// A region of the upper memory area backed by something else (the expanded-memory page
// frame): resolve(offset, n) gives host memory for n bytes at base + offset.
using RegionResolver = std::function<std::uint8_t*(std::uint32_t offset, std::size_t n)>;
void MapUpperRegion(std::uint32_t base, std::uint32_t size, RegionResolver resolve);
void UnmapUpperRegion(std::uint32_t base);

// Empties conventional memory, removes the upper regions, restores DOS 3.30 and the
// model byte 0xFC (start-up, tests).
void ResetMachine();

}  // namespace kurvan::platform
