// Numbered slots through which modules take over interrupt vectors; each remembers
// the vector it replaced, and the end routine gives every taken vector back.
// (Kept beside the DOS integration so that both the clock and the instance guard,
// which sits in this subsystem, can hook through it.)
#pragma once
#include <array>
#include <cstdint>

#include "platform/vectors.h"

namespace kurvan::dos {

inline constexpr int kVectorSlotCount = 20;

struct VectorSlot {
  std::uint8_t vector = 0;
  platform::Vector saved = nullptr;
  platform::Vector handler = nullptr;
  bool inUse = false;
};

// Slots 1..20 (index 0 unused).
extern std::array<VectorSlot, kVectorSlotCount + 1> VectorSlots;

// Module initialisation: every slot empty; UnhookAllVectors joins the end routines.
void InitVectorSlots();

// False when the slot is outside 1..20 or in use; otherwise saves the current vector
// in the slot and puts the handler in its place.
bool HookVector(std::uint8_t vector, int slot, platform::Vector handler);
// Gives the saved vector back (nothing for a free or out-of-range slot).
void UnhookVector(int slot);
// UnhookVector for slots 20 down to 1.
void UnhookAllVectors();

}  // namespace kurvan::dos
