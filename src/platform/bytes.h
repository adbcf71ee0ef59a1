// Little-endian fields of the program's files and of the emulated machine's tables,
// read and written byte by byte.
#pragma once
#include <cstdint>

namespace kurvan::platform {

inline std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// The low `bytes` bytes of v.
inline void PutLe(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Put16(std::uint8_t* p, std::uint32_t v) { PutLe(p, v, 2); }
inline void Put24(std::uint8_t* p, std::uint32_t v) { PutLe(p, v, 3); }
inline void Put32(std::uint8_t* p, std::uint32_t v) { PutLe(p, v, 4); }

}  // namespace kurvan::platform
