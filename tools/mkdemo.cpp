// mkdemo: writes the demo exchange, or a large exchange for the benchmarks.
//
//   mkdemo [--name NAME] [--count N] [--seed S] [--year JJJJ] [--bis TT.MM] [--ersetzen] DIR
//
// By default the exchange DEMO of 30 stocks of the current year, with prices up to
// today, into DIR; an existing exchange is kept unless --ersetzen is given.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "csv/demo.h"
#include "platform/cp437.h"
#include "platform/exitchain.h"
#include "platform/memory.h"
#include "platform/timer.h"
#include "store/nameindex.h"

int main(int argc, char** argv) {
  using namespace kurvan;
  csv::DemoOptions o;
  const platform::SystemDate today = platform::Today();
  o.year = today.year;
  o.endDay = today.day;
  o.endMonth = today.month;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--name" && hasValue) o.name = platform::Utf8ToCp437(argv[++i]);
    else if (arg == "--count" && hasValue) o.count = std::atoi(argv[++i]);
    else if (arg == "--seed" && hasValue) o.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--year" && hasValue) o.year = std::atoi(argv[++i]);
    else if (arg == "--bis" && hasValue) {
      if (std::sscanf(argv[++i], "%d.%d", &o.endDay, &o.endMonth) != 2) dir.clear(), argc = 0;
    } else if (arg == "--ersetzen") o.replace = true;
    else if (arg[0] != '-' && dir.empty()) dir = arg;
    else dir.clear(), argc = 0;
  }
  if (dir.empty()) {
    std::fputs("Aufruf: mkdemo [--name NAME] [--count N] [--seed S] [--year JJJJ] [--bis TT.MM] [--ersetzen] DIR\n",
               stderr);
    return 2;
  }
  if (dir.back() != '/') dir += '/';
  try {
    platform::InitHeap(64u << 20);
    store::InitNameIndex();
    const auto why = csv::WriteDemoExchange(platform::Utf8ToCp437(dir), o);
    platform::ClearExitChain();
    if (why) {
      std::fprintf(stderr, "mkdemo: %s\n", why->c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkdemo: %s\n", e.what());
    return 1;
  }
  return 0;
}
