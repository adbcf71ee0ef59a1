// StockRecord: one stock of an exchange, 2255 bytes in the exchange file.
//
//   offset 0    21 bytes  name: length byte (0-20) + 20 characters (code page 437)
//   offset 21 2232 bytes  372 Real48 prices, day d month m at (d - 1) * 12 + (m - 1)
//   offset 2253  2 bytes  kind, unsigned 16-bit little-endian
//
// The struct itself is header-only (the calendar fills its prices without linking the
// store); EncodeRecord / DecodeRecord turn it into the file's bytes and back, byte by
// byte. A name length byte above 20 is kept as read (so a record survives a read and a
// write unchanged) but every reader sees the name cut to 20 characters.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/real48.h"

namespace kurvan::store {

inline constexpr std::size_t kRecordSize = 2255;
inline constexpr std::size_t kNameMax = 20;
inline constexpr std::size_t kPriceCells = 372;
inline constexpr std::size_t kPricesOffset = 21;
inline constexpr std::size_t kKindOffset = 2253;

// Index of the cell of day d (1-31), month m (1-12) in the price table.
constexpr std::size_t PriceIndex(int day, int month) {
  return static_cast<std::size_t>((day - 1) * 12 + (month - 1));
}

struct StockRecord {
  std::uint8_t nameLength = 0;        // as stored; readers cut it to 20
  std::array<char, kNameMax> nameChars{};
  std::array<Real48, kPriceCells> prices{};
  std::uint16_t kind = 1;             // an empty record buffer has kind 1

  // The name, at most 20 characters.
  std::string Name() const {
    const std::size_t n = nameLength > kNameMax ? kNameMax : nameLength;
    return std::string(nameChars.data(), n);
  }
  // Sets the name, cut to 20 characters; the characters beyond it become 0.
  void SetName(std::string_view name) {
    const std::size_t n = name.size() > kNameMax ? kNameMax : name.size();
    nameChars.fill('\0');
    for (std::size_t i = 0; i < n; ++i) nameChars[i] = name[i];
    nameLength = static_cast<std::uint8_t>(n);
  }
  // The price cell of day (1-31) and month (1-12).
  Real48& Price(int day, int month) { return prices[PriceIndex(day, month)]; }
  const Real48& Price(int day, int month) const { return prices[PriceIndex(day, month)]; }
  double PriceValue(int day, int month) const { return prices[PriceIndex(day, month)].ToDouble(); }

  friend bool operator==(const StockRecord&, const StockRecord&) = default;
};

// The 2255 bytes of a record in file order.
void EncodeRecord(const StockRecord& rec, std::uint8_t* out);
// A record from 2255 bytes in file order.
void DecodeRecord(const std::uint8_t* in, StockRecord& rec);
// The name of a record in file order, at most 20 characters (as StockRecord::Name).
inline std::string RecordName(const std::uint8_t* in) {
  return std::string(reinterpret_cast<const char*>(in + 1), in[0] > kNameMax ? kNameMax : in[0]);
}

// The kind names (14-character table indexed by kind, code page 437); kinds outside
// 1..9 have no text (empty).
inline constexpr int kKindCount = 9;
std::string KindName(unsigned kind);
// Kinds 1-6 are securities, 7-9 currencies.
inline bool IsCurrencyKind(unsigned kind) { return kind >= 7 && kind <= 9; }

}  // namespace kurvan::store
