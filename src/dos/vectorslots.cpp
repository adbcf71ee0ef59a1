/*
 * Keeps a table of replaced interrupt vectors, filled by HookVector and emptied by UnhookVector
 * or, at program end, by UnhookAllVectors.
 */
#include "dos/vectorslots.h"

#include "platform/exitchain.h"

namespace kurvan::dos {

std::array<VectorSlot, kVectorSlotCount + 1> VectorSlots{};

void InitVectorSlots() {
  VectorSlots.fill(VectorSlot{});
  platform::AddExitProc(&UnhookAllVectors);
}

bool HookVector(std::uint8_t vector, int slot, platform::Vector handler) {
  if (slot < 1 || slot > kVectorSlotCount) return false;
  VectorSlot& s = VectorSlots[static_cast<std::size_t>(slot)];
  if (s.inUse) return false;
  s.saved = platform::GetVector(vector);
  platform::SetVector(vector, handler);
  s.vector = vector;
  s.handler = handler;
  s.inUse = true;
  return true;
}

void UnhookVector(int slot) {
  if (slot < 1 || slot > kVectorSlotCount) return;
  VectorSlot& s = VectorSlots[static_cast<std::size_t>(slot)];
  if (!s.inUse) return;
  platform::SetVector(s.vector, s.saved);
  s.inUse = false;
  s.saved = nullptr;
}

void UnhookAllVectors() {
  // If slots 1 and 2 took the same vector in that order, only restoring 2 before 1 ends at the
  // original handler.
  for (int slot = kVectorSlotCount; slot >= 1; --slot) UnhookVector(slot);
}

}  // namespace kurvan::dos
