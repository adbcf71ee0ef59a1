// CSV price files: any bytes are read into a price table or refused with a reason,
// whatever the dialect, the columns and the dates.
#include <cstring>

#include "csv/import.h"
#include "fuzz_machine.h"

namespace kurvan::fuzz {
std::vector<std::string> Seeds() {
  return {"Datum;Name;Schluss\n02.01.2024;AKTIE;101,50\n03.01.2024;AKTIE;102,25\n",
          "date,close\n2024-01-02,101.5\n2024-01-03,\"102.25\"\n"};
}
}  // namespace kurvan::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kurvan;
  std::size_t at = 0;
  const csv::ByteSource source = [&](char* buf, std::size_t n) {
    const std::size_t k = std::min(n, size - at);
    if (k) std::memcpy(buf, data + at, k);
    at += k;
    return k;
  };
  csv::PriceTable table;
  try {
    csv::ReadPriceFile(source, "AKTIE", 2024, csv::ImportOptions{}, table);
  } catch (const platform::RunTimeErrorEx&) {
  }
  return 0;
}
