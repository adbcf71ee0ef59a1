// Real48: the 6-byte floating-point number of prices and statistics.
//
// Byte 0 is the exponent e (bias 129, 0 = the value 0); bytes 1-5 are a 40-bit
// little-endian field whose bits 0-38 are the fraction f and whose bit 39 is the sign:
// value = (-1)^s * 2^(e - 129) * (1 + f / 2^39). Zero is six zero bytes.
// Conversion from double rounds the fraction to 39 bits (to nearest, ties to even);
// conversion to double is exact. Arithmetic happens in double; RoundReal48 gives the
// value a double would have after a trip through the format.
//
// Header-only on purpose: the calendar and the text user interface use it without
// linking the store.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/exitchain.h"

namespace kurvan::store {

namespace real48_detail {
inline constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 39) - 1;
inline constexpr std::uint64_t kDoubleMantissa = (std::uint64_t{1} << 52) - 1;

// Splits a double into sign, Real48 exponent (0 = zero/underflow) and 39-bit fraction.
// Overflow is run-time error 205 (floating point overflow), NaN 207 (invalid operation).
struct Parts {
  std::uint64_t sign;
  int exponent;
  std::uint64_t fraction;
};
inline Parts Split(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t sign = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return {0, 0, 0};  // zero or a denormal far below Real48's range
  if (biased == 0x7FF) platform::RunTimeError((bits & kDoubleMantissa) ? 207 : 205);
  std::uint64_t mant = bits & kDoubleMantissa;
  // Round 52 fraction bits to 39: to nearest, ties to even.
  mant += 0xFFF + ((mant >> 13) & 1);
  int e2 = biased - 1023;
  if (mant >> 52) {  // the fraction rounded up to 2: 1.0 * 2^(e2 + 1)
    mant = 0;
    e2 += 1;
  }
  const int e = e2 + 129;
  if (e <= 0) return {0, 0, 0};  // below 2.9e-39: zero
  if (e > 255) platform::RunTimeError(205);
  return {sign, e, (mant >> 13) & kFractionMask};
}
}  // namespace real48_detail

class Real48 {
 public:
  static constexpr std::size_t kSize = 6;

  constexpr Real48() = default;
  explicit Real48(double v) {
    const auto p = real48_detail::Split(v);
    if (p.exponent == 0) return;
    bytes_[0] = static_cast<std::uint8_t>(p.exponent);
    const std::uint64_t field = p.fraction | (p.sign << 39);
    for (int i = 0; i < 5; ++i) bytes_[1 + i] = static_cast<std::uint8_t>(field >> (8 * i));
  }
  static Real48 FromBytes(const std::uint8_t* b) {
    Real48 r;
    for (std::size_t i = 0; i < kSize; ++i) r.bytes_[i] = b[i];
    return r;
  }

  double ToDouble() const {
    std::uint64_t field = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t low;  // bytes 1-4 in one load, byte 5 on top
      std::memcpy(&low, bytes_.data() + 1, 4);
      field = low | static_cast<std::uint64_t>(bytes_[5]) << 32;
    } else {
      for (int i = 0; i < 5; ++i) field |= static_cast<std::uint64_t>(bytes_[1 + i]) << (8 * i);
    }
    return DoubleOfBytes(bytes_[0] | field << 8);
  }
  // The value of the six bytes b0..b5 given as the number b0 + 256 * b1 + ... + 256^5 * b5
  // (bits above 47 ignored): what ToDouble gives, for readers that load several bytes at once.
  static double DoubleOfBytes(std::uint64_t six) {
    const std::uint64_t exponent = six & 0xFF;
    const std::uint64_t sign = (six >> 47) & 1;
    const std::uint64_t fraction = (six >> 8) & real48_detail::kFractionMask;
    const std::uint64_t biased = exponent - 129 + 1023;
    // Exponent 0 is the value 0 whatever the other bytes hold (a mask, not a branch:
    // days without a price are irregular).
    const std::uint64_t keep = exponent == 0 ? 0 : ~std::uint64_t{0};
    return std::bit_cast<double>(((sign << 63) | (biased << 52) | (fraction << 13)) & keep);
  }
  explicit operator double() const { return ToDouble(); }

  // True for every encoding with exponent 0 (the format's zero).
  bool IsZero() const { return bytes_[0] == 0; }
  const std::array<std::uint8_t, kSize>& Bytes() const { return bytes_; }
  void CopyTo(std::uint8_t* out) const {
    for (std::size_t i = 0; i < kSize; ++i) out[i] = bytes_[i];
  }

  friend bool operator==(const Real48&, const Real48&) = default;

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

// The double that v becomes when stored as a Real48 and read back.
inline double RoundReal48(double v) {
  // Fast path: round the 52 fraction bits to 39 in place (a carry out of the fraction
  // steps the exponent, as it must); valid when the result lies in Real48's range. Zero
  // (of either sign: Real48 has only +0) takes it too, without a branch of its own, as
  // unchanged prices make it common and unpredictable.
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const std::uint64_t rounded = (bits + 0xFFF + ((bits >> 13) & 1)) & ~std::uint64_t{0x1FFF};
  const std::uint64_t exponent = (rounded >> 52) & 0x7FF;
  const bool zero = (bits << 1) == 0;
  if ((exponent - (1023 - 128) <= 254) | zero) return std::bit_cast<double>(zero ? 0 : rounded);
  const auto p = real48_detail::Split(v);
  if (p.exponent == 0) return 0.0;
  const auto biased = static_cast<std::uint64_t>(p.exponent) - 129 + 1023;
  return std::bit_cast<double>((p.sign << 63) | (biased << 52) | (p.fraction << 13));
}

static_assert(sizeof(Real48) == Real48::kSize && std::is_trivially_copyable_v<Real48>,
              "a Real48 is exactly its six bytes in file order");

}  // namespace kurvan::store
