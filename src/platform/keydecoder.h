// Terminal input bytes -> BIOS key codes (scan code high byte, code page 437 character
// low byte). Understands what xterm, kitty, tmux, the Linux console and friends send:
// plain bytes and UTF-8, ESC-prefixed Alt keys, CSI and SS3 sequences, xterm's
// modifyOtherKeys (CSI 27;mods;code ~) and kitty's CSI code;mods u.
// Unknown or malformed sequences are dropped as a whole, never delivered as keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace kurvan::platform {

// The outcome of decoding the bytes at the front of the input.
struct KeyStep {
  enum Kind {
    kKey,       // `length` bytes make the key `key`
    kDrop,      // `length` bytes are dropped (unknown, malformed, a terminal reply)
    kNeedMore,  // the bytes may be the start of a longer sequence: wait for more
  };
  Kind kind = kNeedMore;
  std::size_t length = 0;
  KeyCode key = 0;
};

// Decodes the first key of `input` (which must not be empty). With `atEnd` the caller
// knows that no more bytes follow soon (the escape delay has passed): a lone ESC is
// then the Esc key and an unfinished sequence is dropped, so kNeedMore never comes back.
KeyStep DecodeKey(std::string_view input, bool atEnd);

// Every key of a complete byte string (atEnd at its end); for tests and tools.
std::vector<KeyCode> DecodeKeys(std::string_view input);

// The key code of a character typed on the keyboard: ASCII with its US scan code,
// German umlauts and ß with the German keyboard's; 0 when there is no such key
// (a code point outside code page 437). Modifier bits as in KeyDecoder::kShift etc.
KeyCode KeyForCodePoint(char32_t cp, unsigned modifiers);

// A buffer of input bytes with the decoder in front: bytes come in by Feed, keys go out
// by Next. Keeps an unfinished sequence until more bytes come or the caller says the
// input is at its end.
class KeyDecoder {
 public:
  static constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4;

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next key, if one is complete (atEnd: see DecodeKey). Dropped bytes are skipped.
  bool Next(KeyCode& key, bool atEnd);
  // Bytes are waiting that do not yet make a key (e.g. a lone ESC).
  bool HasPending() const { return !buffer_.empty(); }
  void Clear() { buffer_.clear(); }

 private:
  std::string buffer_;
};

}  // namespace kurvan::platform
