/*
 * Turns a stock record into its 2255-byte file image and back, the two directions mirroring each
 * other field by field, and supplies the display text of a record's kind.
 */
#include "store/stock_record.h"

#include <cstring>

#include "platform/cp437.h"

namespace kurvan::store {

using namespace platform::literals;

void EncodeRecord(const StockRecord& rec, std::uint8_t* out) {
  out[0] = rec.nameLength;
  for (std::size_t i = 0; i < kNameMax; ++i) out[1 + i] = static_cast<std::uint8_t>(rec.nameChars[i]);
  // A Real48 is its six bytes in file order: the 372 prices go as one block.
  std::memcpy(out + kPricesOffset, rec.prices.data(), kPriceCells * Real48::kSize);
  // The low byte goes first whatever the machine's byte order: kind 258 is stored as 2, 1, and
  // DecodeRecord rebuilds 2 | (1 << 8).
  out[kKindOffset] = static_cast<std::uint8_t>(rec.kind & 0xFF);
  out[kKindOffset + 1] = static_cast<std::uint8_t>(rec.kind >> 8);
}

void DecodeRecord(const std::uint8_t* in, StockRecord& rec) {
  rec.nameLength = in[0];
  for (std::size_t i = 0; i < kNameMax; ++i) rec.nameChars[i] = static_cast<char>(in[1 + i]);
  std::memcpy(rec.prices.data(), in + kPricesOffset, kPriceCells * Real48::kSize);
  rec.kind = static_cast<std::uint16_t>(in[kKindOffset] | (in[kKindOffset + 1] << 8));
}

std::string KindName(unsigned kind) {
  static const std::string names[kKindCount + 1] = {
      "",
      "Aktie ST"_cp,
      "Aktie VZ"_cp,
      "Genußschein"_cp,
      "Optionsschein"_cp,
      "Option"_cp,
      "Index"_cp,
      "DM"_cp,
      "Dollar"_cp,
      "Pfund"_cp,
  };
  // The check must come before the lookup: the table ends at index 9, so a kind of 10 read from a
  // file gives an empty text.
  if (kind < 1 || kind > static_cast<unsigned>(kKindCount)) return {};
  return names[kind];
}

}  // namespace kurvan::store
