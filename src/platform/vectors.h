// The interrupt vector table: replaceable handlers for the services the program takes
// over (1Ch timer tick, 16h keyboard, 24h critical error, 23h/1Bh break); every other
// vector holds a pass-through handler so that saving and restoring vectors works.
#pragma once
#include <cstdint>

namespace kurvan::platform {

struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool zf = false;  // zero flag (keyboard peek: set when no key waits)
  bool cf = false;  // carry flag (failure)
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
};

// A vector's content: the handler that an "int n" reaches.
using Vector = void (*)(Regs&);

Vector GetVector(std::uint8_t n);
void SetVector(std::uint8_t n, Vector v);
// Raises software interrupt n: calls the handler in vector n.
void Intr(std::uint8_t n, Regs& r);

// Puts the machine's own handlers back into every vector (start-up, tests).
void ResetVectors();

}  // namespace kurvan::platform
