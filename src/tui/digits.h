// Decimal digits two at a time: number writers that run for every line of a listing or
// an export take a pair from this table instead of dividing twice.
#pragma once
#include <cstring>

namespace kurvan::tui {

inline constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The two digits of n (0..99) at p.
inline void WriteDigitPair(char* p, unsigned n) { std::memcpy(p, kDigitPairs + 2 * n, 2); }

}  // namespace kurvan::tui
