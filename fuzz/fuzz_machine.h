// What every fuzz target needs: a clean emulated machine for each input, a console
// that answers every wait for a key with Esc and gives up after a while (so that a
// screen which never lets go shows as a finding instead of a hang), and a private
// directory for inputs that must be files.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/exitchain.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/speaker.h"
#include "platform/vectors.h"
#include "platform/video.h"

namespace kurvan::fuzz {

struct KeysUsedUp {};

class EscConsole : public platform::Console {
 public:
  void Present(const platform::VideoState&) override {}
  bool ReadKey(platform::KeyCode& key, int) override {
    if (++keys_ > 500) throw KeysUsedUp{};
    key = 0x011B;  // Esc
    return true;
  }
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Shutdown() override {}
  void Reset() { keys_ = 0; }

 private:
  int keys_ = 0;
};

inline EscConsole& TheEscConsole() {
  static EscConsole console;
  return console;
}

// A fresh machine: heap, video, vectors, key queue, exit chain, no waiting.
inline void StartMachine() {
  TheEscConsole().Reset();
  platform::StartHeadlessMachine(TheEscConsole());
}

// A directory of this fuzzing process, ending in '/'.
inline const std::string& WorkDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/kurvan_fuzz_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp") + "/";
  }();
  return dir;
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// The target's seed inputs, valid examples of what it reads.
std::vector<std::string> Seeds();

}  // namespace kurvan::fuzz

// With KURVAN_FUZZ_SEEDS=dir the program writes its seeds into dir and ends (fuzz/run.sh
// starts each corpus so).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = getenv("KURVAN_FUZZ_SEEDS")) {
    int n = 0;
    for (const std::string& seed : kurvan::fuzz::Seeds())
      kurvan::fuzz::WriteFile(std::string(dir) + "/seed" + std::to_string(n++),
                              reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    exit(0);
  }
  return 0;
}
