/*
 * One table of 256 handlers, built on first use, serves all software interrupts. No entry is ever
 * null, since SetVector turns null into the pass-through, so Intr calls without a check.
 */
#include "platform/vectors.h"

#include <array>

#include "platform/keyboard.h"

namespace kurvan::platform {

namespace {
void PassThrough(Regs&) {}
// DOS's own critical-error answer when nobody hooked 24h: fail the call.
void DefaultCriticalError(Regs& r) { r.set_al(3); }

std::array<Vector, 256>& Table() {
  static std::array<Vector, 256> table = [] {
    std::array<Vector, 256> t{};
    t.fill(&PassThrough);
    return t;
  }();
  return table;
}
}  // namespace

Vector GetVector(std::uint8_t n) { return Table()[n]; }
void SetVector(std::uint8_t n, Vector v) { Table()[n] = v ? v : &PassThrough; }
void Intr(std::uint8_t n, Regs& r) { Table()[n](r); }

// Also drops handlers installed elsewhere, such as the int 15h one of InitXmsArena, which must
// then be installed again.
void ResetVectors() {
  Table().fill(&PassThrough);
  Table()[0x16] = &BiosKeyboardService;
  Table()[0x24] = &DefaultCriticalError;
}

}  // namespace kurvan::platform
