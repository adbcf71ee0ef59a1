// Extended memory access: how much extended memory is free, claiming blocks
// of it the way RAM disks (VDISK headers) or a Microsoft extended-memory control block
// expect, copying with the BIOS block move (int 15h, AH = 87h), and giving back at the
// end of the program everything claimed since start-up.
//
// Works only when the machine is usable: DOS major version exactly 3 and the BIOS model
// byte 0xFC (PC/AT). Otherwise every operation does nothing or returns 0.
#pragma once
#include <cstdint>

namespace kurvan::store {

inline constexpr std::uint32_t kExtendedStart = 0x100000;

// Copies wordCount 16-bit words from one linear address to another with the BIOS
// block move. Nothing when an address or the count is 0 or the machine is not usable.
void BlockMove(std::uint32_t source, std::uint32_t destination, std::uint16_t wordCount);
// The largest area AllocExtended can claim, in KB; 0 when none. Also records the
// allocation scheme and the bottom of free memory.
std::uint16_t FreeExtendedKB();
// Claims kb KB; the linear address of the block, or 0 when kb is 0, larger than
// FreeExtendedKB, or the machine is not usable.
std::uint32_t AllocExtended(std::uint16_t kb);

// Module initialisation (step 13): descriptor table, usable flag, start state; installs
// the end routine.
void InitExtendedMemory();
// The end routine: back to the start state (also run by the exit chain).
void EndExtendedMemory();

// For tests.
bool ExtendedMemoryUsable();
bool UsesControlBlock();  // the scheme found by the last FreeExtendedKB
// The 48-byte descriptor table as it stands.
const std::uint8_t* DescriptorTable();

}  // namespace kurvan::store
