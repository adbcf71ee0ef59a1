// Shared set-up of the CSV tests: a clean machine, the name index module, a temporary
// directory with the demo exchange of 2024 (prices up to 31 December), and helpers
// to import bytes and export to a string.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "csv/demo.h"
#include "csv/export.h"
#include "csv/import.h"
#include "platform/exitchain.h"
#include "platform/memory.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/nameindex.h"
#include "store/store_fixture.h"

namespace kurvan::csv::test {

using store::test::ReadAll;
using kurvan::testing::TempDir;
using store::test::WriteAll;

// A byte source over a string, handing it out in pieces of at most `piece` bytes.
inline ByteSource SourceOf(const std::string& bytes, std::size_t piece = 1 << 16) {
  auto pos = std::make_shared<std::size_t>(0);
  return [bytes, pos, piece](char* buf, std::size_t n) {
    const std::size_t k = std::min({n, piece, bytes.size() - *pos});
    std::copy_n(bytes.data() + *pos, k, buf);
    *pos += k;
    return k;
  };
}

class CsvTest : public ::testing::Test {
 protected:
  CsvTest() {
    platform::InitHeap();
    store::InitNameIndex();
    store::Exchange = store::ExchangeState{};
    DemoOptions o;
    o.year = 2024;
    EXPECT_EQ(WriteDemoExchange(dir_.path() + "/", o), std::nullopt);
    demo_ = dir_.File("DEMO.024");
  }
  ~CsvTest() override {
    store::Exchange = store::ExchangeState{};
    platform::ClearExitChain();
  }

  // Reads bytes as a price file for name and stores it in the exchange; "" when done,
  // else the reason it refused.
  std::string Import(const std::string& exchange, const std::string& name, const std::string& bytes,
                     const ImportOptions& options = {}) {
    prices_ = PriceTable{};
    if (auto why = ReadPriceFile(SourceOf(bytes, 7), name, 2024, options, prices_)) return *why;
    if (auto why = StorePrices(exchange, name, prices_, options, summary_)) return *why;
    return "";
  }

  std::string Export(const std::string& exchange, const std::vector<std::string>& names = {},
                     bool international = false) {
    std::string out;
    ExportOptions o;
    o.international = international;
    const auto why = ExportPrices(exchange, names, o, [&](std::string_view b) {
      out.append(b);
      return true;
    });
    EXPECT_EQ(why, std::nullopt);
    return out;
  }

  // The record of stock n of an exchange file.
  store::StockRecord RecordOf(const std::string& exchange, int n) {
    const auto bytes = ReadAll(exchange);
    store::StockRecord rec;
    EXPECT_GE(bytes.size(), (static_cast<std::size_t>(n) + 1) * store::kRecordSize);
    if (bytes.size() >= (static_cast<std::size_t>(n) + 1) * store::kRecordSize)
      store::DecodeRecord(bytes.data() + static_cast<std::size_t>(n) * store::kRecordSize, rec);
    return rec;
  }

  int StockCount(const std::string& exchange) { return static_cast<int>(ReadAll(exchange).size() / store::kRecordSize); }

  testing::Harness harness_;
  TempDir dir_;
  std::string demo_;
  PriceTable prices_;
  ImportSummary summary_;
};

}  // namespace kurvan::csv::test
