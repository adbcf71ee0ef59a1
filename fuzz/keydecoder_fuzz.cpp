// The key decoder: any bytes decode without stalling, and the keys do not depend on
// how the bytes were split into reads. The first input byte chooses the split.
#include <cstdlib>
#include <string_view>

#include "fuzz_machine.h"
#include "platform/keydecoder.h"

namespace kurvan::fuzz {
std::vector<std::string> Seeds() {
  return {std::string("\x03") + "a\x1b[A\x1b[1;5C\x1bOP\x1b[27;5;13~\x1b[104;3u\xc3\xb6\r\x7f",
          std::string("\x01") + "\x1b\x1b[\x1b]0;x\x07\x1b[<0;1;2M\x1b[200~z"};
}
}  // namespace kurvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kurvan::platform;
  if (size == 0) return 0;
  unsigned seed = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<KeyCode> whole = DecodeKeys(input);
  KeyDecoder decoder;
  std::vector<KeyCode> split;
  KeyCode key;
  for (std::size_t i = 0; i < input.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t length = 1 + (seed >> 16) % 7;
    decoder.Feed(input.substr(i, length));
    i += length;
    while (decoder.Next(key, false)) split.push_back(key);
  }
  while (decoder.Next(key, true)) split.push_back(key);
  if (decoder.HasPending() || split != whole) std::abort();
  return 0;
}
