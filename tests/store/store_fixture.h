// Shared set-up of the store tests: a clean machine (harness), an emulated PC/AT with
// the default 4096 KB of extended memory and no expanded memory, a temporary exchange
// directory, and helpers to write and read exchange files byte by byte.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "platform/ems.h"
#include "platform/exitchain.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/xms.h"
#include "store/exchange_state.h"
#include "store/stock_record.h"
#include "support/harness.h"
#include "support/tempdir.h"

namespace kurvan::store::test {

inline std::vector<std::uint8_t> ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A recognisable record for stock n (version v): name "AKTIE <n>", kind 1..9, a few prices.
inline StockRecord SampleRecord(int n, int v = 0) {
  StockRecord r;
  r.SetName("AKTIE " + std::to_string(n));
  r.kind = static_cast<std::uint16_t>(1 + (n + v) % 9);
  r.Price(1 + n % 28, 1 + n % 12) = Real48(100.0 + n + v / 100.0);
  r.Price(31, 12) = Real48(1.0 + v);
  return r;
}

inline std::vector<std::uint8_t> EncodedFile(const std::vector<StockRecord>& recs) {
  std::vector<std::uint8_t> bytes(recs.size() * kRecordSize);
  for (std::size_t i = 0; i < recs.size(); ++i) EncodeRecord(recs[i], bytes.data() + i * kRecordSize);
  return bytes;
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    platform::ResetMachine();
    platform::InitXmsArena(platform::kDefaultXmsKB);
    platform::InitEmsDriver(platform::kEmsNone);
    platform::SetProgramArgs(std::vector<std::string>{});
    platform::dos::ClearFileFaults();
    Exchange = ExchangeState{};
    Exchange.path = dir_.path() + "/";
  }
  ~StoreTest() override {
    platform::dos::ClearFileFaults();
    Exchange = ExchangeState{};
    platform::InitEmsDriver(platform::kEmsNone);
    platform::ResetMachine();
  }

  // Writes an exchange file of n sample records and opens it as the loaded exchange.
  void LoadExchange(int n, const std::string& name = "TEST.024") {
    std::vector<StockRecord> recs;
    for (int i = 0; i < n; ++i) recs.push_back(SampleRecord(i));
    WriteAll(dir_.File(name), EncodedFile(recs));
    Exchange.fileName = name;
    ASSERT_EQ(OpenExchangeFile(Exchange.file, Exchange.path + name), 0);
    Exchange.loaded = true;
    Exchange.lastStock = static_cast<std::int16_t>(n - 1);
  }

  testing::Harness harness_;
  testing::TempDir dir_;
};

}  // namespace kurvan::store::test
