// Stock records, exchange files, file-name years and ExchangeState.
#include <gtest/gtest.h>

#include <cstring>

#include "calendar/calendar.h"
#include "platform/cp437.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/stock_record.h"
#include "store_fixture.h"

namespace kurvan::store::test {
namespace {

using namespace platform::literals;

// Encodes a record with a few known prices and checks the bytes at fixed offsets: length byte and
// name first, the price table from byte 21, the kind at the end. Decoding the same bytes must then
// give an equal record.
TEST(StockRecord, LayoutByteByByte) {
  StockRecord r;
  r.SetName("ABC");
  r.kind = 0x0203;
  r.Price(1, 1) = Real48(1.0);
  r.Price(2, 3) = Real48(12.5);    // index (2-1)*12 + (3-1) = 14
  r.Price(31, 12) = Real48(100.0);  // index 371
  std::uint8_t b[kRecordSize];
  // The filler is neither zero nor an expected value, so a byte that EncodeRecord leaves unwritten
  // shows up, for instance in the name padding checked below.
  std::memset(b, 0xEE, sizeof b);
  EncodeRecord(r, b);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 1), 3), "ABC");
  for (int i = 4; i <= 20; ++i) EXPECT_EQ(b[i], 0) << i;
  // A Real48 here has its exponent in the first byte, where 0x81 stands for 2^0, and the top of
  // the mantissa in the last, without the leading 1. 12.5 is 1.5625 * 2^3, giving 0x84, and 0.5625
  // * 128 = 72 = 0x48. 100 is 1.5625 * 2^6, so only the exponent differs.
  const std::uint8_t one[6] = {0x81, 0, 0, 0, 0, 0};
  const std::uint8_t twelveHalf[6] = {0x84, 0, 0, 0, 0, 0x48};
  const std::uint8_t hundred[6] = {0x87, 0, 0, 0, 0, 0x48};
  EXPECT_EQ(std::memcmp(b + 21, one, 6), 0);
  // One day takes 72 bytes, twelve months of 6 bytes each, so day 2, month 3 starts at 21 + 72 +
  // 12 = 105.
  EXPECT_EQ(std::memcmp(b + 21 + 72 * 1 + 6 * 2, twelveHalf, 6), 0);
  // Day 31, month 12 starts at 21 + 2160 + 66 = 2247 and fills the bytes up to 2252.
  EXPECT_EQ(std::memcmp(b + 21 + 72 * 30 + 6 * 11, hundred, 6), 0);
  EXPECT_EQ(PriceIndex(31, 12), 371u);  // the last price: it ends where the kind begins
  // The kind is stored low byte first.
  EXPECT_EQ(b[2253], 0x03);
  EXPECT_EQ(b[2254], 0x02);
  StockRecord back;
  DecodeRecord(b, back);
  EXPECT_EQ(back, r);
}

TEST(StockRecord, EmptyBufferAndNames) {
  StockRecord r;
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.Name(), "");
  // The name has 26 characters; SetName keeps the first 20, the room between the length byte and
  // the prices.
  r.SetName("EIN SEHR LANGER AKTIENNAME");
  EXPECT_EQ(r.Name(), "EIN SEHR LANGER AKTI");
  EXPECT_EQ(r.nameLength, 20);
  // The price of 31 February is a cell like any other.
  r.Price(31, 2) = Real48(5.0);
  EXPECT_EQ(r.prices[PriceIndex(31, 2)].ToDouble(), 5.0);
}

TEST(StockRecord, BadLengthByteAndKindNeverCrashAReader) {
  std::uint8_t b[kRecordSize] = {};
  b[0] = 200;  // length byte above 20
  for (int i = 1; i <= 20; ++i) b[i] = static_cast<std::uint8_t>('A' + i - 1);
  b[2253] = 0x34;
  b[2254] = 0x12;  // kind 0x1234
  StockRecord r;
  DecodeRecord(b, r);
  // The reader limits the name to the 20 stored characters although the length byte says 200.
  EXPECT_EQ(r.Name(), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(KindName(r.kind), "");
  // The odd bytes survive a write unchanged.
  std::uint8_t again[kRecordSize];
  EncodeRecord(r, again);
  // Limiting the length must therefore not alter the stored byte: a record that is read and
  // written back keeps its 200.
  EXPECT_EQ(std::memcmp(b, again, kRecordSize), 0);
}

TEST(StockRecord, KindNames) {
  const std::string expected[] = {"",       "Aktie ST"_cp, "Aktie VZ"_cp, "Genußschein"_cp, "Optionsschein"_cp,
                                  "Option"_cp, "Index"_cp,  "DM"_cp,       "Dollar"_cp,     "Pfund"_cp};
  for (unsigned k = 0; k <= 9; ++k) EXPECT_EQ(KindName(k), expected[k]) << k;
  EXPECT_EQ(KindName(10), "");
  EXPECT_EQ(KindName(0xFFFF), "");
  for (unsigned k = 1; k <= 9; ++k) EXPECT_LE(KindName(k).size(), 14u);
  EXPECT_FALSE(IsCurrencyKind(6));
  EXPECT_TRUE(IsCurrencyKind(7));
  EXPECT_TRUE(IsCurrencyKind(9));
}

TEST(FileName, YearOfFileName) {
  struct Case {
    const char* name;
    int year;
  };
  // Three digits carry the year: 900 to 999 belong to 1900 to 1999, and 000 to 899 to 2000 to
  // 2899. Hence 899 and 900 lie side by side as digits but are 999 years apart.
  const Case cases[] = {{"ABC.987", 1987}, {"ABC.005", 2005}, {"ABC.899", 2899}, {"ABC.900", 1900},
                        {"ABC.999", 1999}, {"ABC.000", 2000}, {"ABC.023", 2023}, {"X.Y.987", 2000}};
  for (const Case& c : cases) EXPECT_EQ(YearOfFileName(c.name, 1234), c.year) << c.name;
  EXPECT_EQ(YearOfFileName("", 1234), 1234);
}

TEST(FileName, YearExtensionAndName) {
  EXPECT_EQ(YearExtension(1987), "987");
  EXPECT_EQ(YearExtension(2023), "023");
  EXPECT_EQ(YearExtension(2005), "005");
  EXPECT_EQ(YearExtension(1900), "900");
  EXPECT_EQ(YearExtension(2899), "899");
  // Covers the whole range of 1000 years in both directions. The fallback 0 lies outside it, so a
  // fallback taken by mistake would fail.
  for (int y = 1900; y <= 2899; ++y) EXPECT_EQ(YearOfFileName("B." + YearExtension(y), 0), y);
  EXPECT_EQ(ExchangeNameOf("ABC.987"), "ABC");
  EXPECT_EQ(ExchangeNameOf("ABC"), "ABC");
}

using ExchangeFileTest = StoreTest;

TEST_F(ExchangeFileTest, RecordsAreHeaderlessAndCountedBySizeDiv2255) {
  std::vector<StockRecord> recs = {SampleRecord(0), SampleRecord(1), SampleRecord(2)};
  auto bytes = EncodedFile(recs);
  bytes.resize(bytes.size() + 100, 0xAB);  // a partial record at the end
  WriteAll(dir_.File("ABC.987"), bytes);
  ExchangeFile f;
  ASSERT_EQ(OpenExchangeFile(f, dir_.File("ABC.987")), 0);
  std::int32_t count = -1;
  ASSERT_EQ(ExchangeRecordCount(f, count), 0);
  // 3 * 2255 + 100 = 6865 bytes; the division drops the remainder.
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    StockRecord r;
    ASSERT_EQ(ReadExchangeRecord(f, i, r), 0);
    EXPECT_EQ(r, recs[static_cast<std::size_t>(i)]);
  }
  // The partial record is never read: a read there is "read past end", the record
  // stays as it was.
  StockRecord untouched = SampleRecord(77);
  EXPECT_EQ(ReadExchangeRecord(f, 3, untouched), platform::dos::kReadPastEnd);
  EXPECT_EQ(untouched, SampleRecord(77));
  // Record 3 still has 100 bytes in the file, record 4 has none, and -1 lies before the start; all
  // three give the same code.
  EXPECT_EQ(ReadExchangeRecord(f, 4, untouched), platform::dos::kReadPastEnd);
  EXPECT_EQ(ReadExchangeRecord(f, -1, untouched), platform::dos::kReadPastEnd);
  // Writing record 1 changes exactly its 2255 bytes.
  ASSERT_EQ(WriteExchangeRecord(f, 1, SampleRecord(1, 5)), 0);
  ASSERT_EQ(CloseExchangeFile(f), 0);
  auto after = ReadAll(dir_.File("ABC.987"));
  ASSERT_EQ(after.size(), bytes.size());
  std::uint8_t expected[kRecordSize];
  EncodeRecord(SampleRecord(1, 5), expected);
  // Bytes 2255 to 4509 must be the new record, and everything else, including the 100 trailing
  // bytes, must be as before.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= kRecordSize && i < 2 * kRecordSize)
      ASSERT_EQ(after[i], expected[i - kRecordSize]) << i;
    else
      ASSERT_EQ(after[i], bytes[i]) << i;
  }
}

TEST_F(ExchangeFileTest, EmptyFileHasNoStocks) {
  WriteAll(dir_.File("LEER.024"), {});
  ExchangeFile f;
  ASSERT_EQ(OpenExchangeFile(f, dir_.File("LEER.024")), 0);
  std::int32_t count = -1;
  ASSERT_EQ(ExchangeRecordCount(f, count), 0);
  EXPECT_EQ(count, 0);
  StockRecord r;
  EXPECT_EQ(ReadExchangeRecord(f, 0, r), platform::dos::kReadPastEnd);
}

TEST_F(ExchangeFileTest, OpenMissingFileAndCreate) {
  ExchangeFile f;
  EXPECT_EQ(OpenExchangeFile(f, dir_.File("NIX.024")), platform::dos::kFileNotFound);
  ASSERT_EQ(CreateExchangeFile(f, dir_.File("NEU.024")), 0);
  // Record 2 starts at byte 4510 of a file that is still empty, so the write extends it to 6765
  // bytes, which count as three records.
  ASSERT_EQ(WriteExchangeRecord(f, 2, SampleRecord(2)), 0);  // records 0 and 1 become zeros
  std::int32_t count = 0;
  ASSERT_EQ(ExchangeRecordCount(f, count), 0);
  EXPECT_EQ(count, 3);
  StockRecord r;
  ASSERT_EQ(ReadExchangeRecord(f, 0, r), 0);
  EXPECT_EQ(r.Name(), "");
  // A zero-filled record decodes to kind 0, unlike a fresh StockRecord, whose kind is 1.
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(CloseExchangeFile(f), 0);
  EXPECT_EQ(CloseExchangeFile(f), platform::dos::kFileNotOpen);
}

using ExchangeStateTest = StoreTest;

TEST_F(ExchangeStateTest, ResetExchangeState) {
  int cleared = 0;
  // The hook holds a reference to the local counter, so it has to be taken out again before the
  // test returns.
  SetIndexClearHook([&] { ++cleared; });
  calendar::HolidayMode = 2;
  Exchange.currentStock = 5;
  Exchange.lastStock = 9;
  Exchange.record = SampleRecord(3);
  Exchange.indexChanged = true;
  Exchange.path = "";
  // The calendar's reset also resets the exchange state and runs the index hook once.
  calendar::ResetWorkingState();
  EXPECT_EQ(calendar::HolidayMode, 0);
  EXPECT_EQ(Exchange.currentStock, -1);
  EXPECT_EQ(Exchange.lastStock, -1);
  EXPECT_EQ(Exchange.record.Name(), "");
  EXPECT_EQ(Exchange.record.kind, 1);
  EXPECT_FALSE(Exchange.indexChanged);
  EXPECT_EQ(Exchange.path, platform::dos::CurrentDirectory());
  EXPECT_EQ(Exchange.path.back(), '/');
  EXPECT_EQ(cleared, 1);
  // A path without the separator gets it; one with it stays.
  Exchange.path = dir_.path();
  ResetExchangeState();
  EXPECT_EQ(Exchange.path, dir_.path() + "/");
  ResetExchangeState();
  EXPECT_EQ(Exchange.path, dir_.path() + "/");
  // One call through the calendar and two direct ones; the hook runs on each reset, whether or not
  // the path needed a separator.
  EXPECT_EQ(cleared, 3);
  SetIndexClearHook(nullptr);
  // A reset must also work with no hook set; the counter then stays at 3.
  ResetExchangeState();
  EXPECT_EQ(cleared, 3);
}

}  // namespace
}  // namespace kurvan::store::test
