// Loading an exchange: any exchange file and any index file beside it load without
// harm, and afterwards every name the index knows leads to the stock of that name; an
// index saved from that state loads again unchanged. The first two input bytes give
// the length of the exchange file, the rest after it is the index file.
#include <cstdlib>

#include "fuzz_machine.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/nameindex.h"
#include "store/stock_record.h"
#include "tui/screen.h"

namespace kurvan::fuzz {
std::vector<std::string> Seeds() {
  using namespace store;
  const char* names[] = {"BASF", "SIEMENS", "DAIMLER"};
  std::string exchange, index;
  for (int n = 0; n < 3; ++n) {
    StockRecord r;
    r.SetName(names[n]);
    r.Price(2, 1) = Real48(100.5 + n);
    std::uint8_t bytes[kRecordSize];
    EncodeRecord(r, bytes);
    exchange.append(reinterpret_cast<const char*>(bytes), kRecordSize);
    std::string entry(kIndexRecordSize, '\0');
    entry[0] = static_cast<char>(NameHash(names[n]));
    entry.replace(1, 4, "\x03" "024");
    entry[5] = static_cast<char>(n);
    entry.replace(7, 1 + r.Name().size(), static_cast<char>(r.Name().size()) + r.Name());
    index += entry;
  }
  const std::size_t k = exchange.size();
  std::string seed{static_cast<char>(k & 0xFF), static_cast<char>(k >> 8)};
  return {seed + exchange + index, seed + exchange.substr(0, 2 * kRecordSize) + index};
}
}  // namespace kurvan::fuzz

namespace {
using namespace kurvan;

// Every name in the index leads to a record of that name.
void CheckIndexAgainstFile() {
  store::ExchangeFile file;
  if (store::OpenExchangeFile(file, store::Exchange.path + store::Exchange.fileName) != 0) std::abort();
  std::int32_t stocks = 0;
  store::ExchangeRecordCount(file, stocks);
  int named = 0;
  for (std::int32_t n = 0; n < stocks; ++n) {
    store::StockRecord r;
    if (store::ReadExchangeRecord(file, n, r) != 0) std::abort();
    const int at = store::IndexLookup(r.Name());
    if (at < 0 || at >= stocks) std::abort();  // every record's name is in the index
    if (at == n) ++named;
  }
  if (named != store::IndexCount()) std::abort();  // and no entry leads elsewhere
  store::CloseExchangeFile(file);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::StartMachine();
  tui::InitScreen();
  store::InitNameIndex();
  const std::size_t k = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const std::string dir = fuzz::WorkDir();
  fuzz::WriteFile(dir + "FUZZ.024", data + 2, k);
  fuzz::WriteFile(dir + "FUZZ.HSH", data + 2 + k, size - 2 - k);
  store::Exchange = store::ExchangeState{};
  store::Exchange.path = dir;
  store::Exchange.fileName = "FUZZ.024";
  try {
    if (!store::ReadIndexOfExchange()) store::RebuildIndexFromFile();
    CheckIndexAgainstFile();
    const int entries = store::IndexCount();
    store::Exchange.lastStock = static_cast<std::int16_t>(k / store::kRecordSize) - 1;
    if (store::WriteIndexFile(dir, "FUZZ.024") == store::IndexSaved::kSaved &&
        entries == store::Exchange.lastStock + 1) {
      // A saved index of every stock is taken back as it was.
      if (!store::ReadIndexOfExchange() || store::IndexCount() != entries) std::abort();
      CheckIndexAgainstFile();
    }
  } catch (const platform::RunTimeErrorEx&) {
  }
  store::IndexClear();
  return 0;
}
