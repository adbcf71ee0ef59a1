// Real48: bit layout, conversion with the fraction rounded to 39 bits, zero,
// and the round trip of every price a user can type.
#include "store/real48.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tui/strings.h"

namespace kurvan::store {
namespace {

using Bytes = std::array<std::uint8_t, 6>;

TEST(Real48, KnownValuesAndTheirBytes) {
  struct Case {
    double value;
    Bytes bytes;
  };
  const Case cases[] = {
      {1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {-1.0, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {12.5, {0x84, 0x00, 0x00, 0x00, 0x00, 0x48}},
      {100.0, {0x87, 0x00, 0x00, 0x00, 0x00, 0x48}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Real48(c.value).Bytes(), c.bytes) << c.value;
    EXPECT_EQ(Real48::FromBytes(c.bytes.data()).ToDouble(), c.value) << c.value;
  }
}

TEST(Real48, ZeroIsSixZeroBytes) {
  const Bytes zero{};
  EXPECT_EQ(Real48().Bytes(), zero);
  EXPECT_EQ(Real48(0.0).Bytes(), zero);
  EXPECT_EQ(Real48(-0.0).Bytes(), zero);
  EXPECT_TRUE(Real48(0.0).IsZero());
  // Any encoding with exponent 0 reads as 0.
  const Bytes junk{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  EXPECT_EQ(Real48::FromBytes(junk.data()).ToDouble(), 0.0);
}

TEST(Real48, FractionRoundedTo39BitsTiesToEven) {
  const double ulp = std::ldexp(1.0, -39);  // one unit of the fraction at 1.0
  EXPECT_EQ(Real48(1.0 + ulp).ToDouble(), 1.0 + ulp);
  EXPECT_EQ(Real48(1.0 + ulp / 2).ToDouble(), 1.0);                      // tie, even stays
  EXPECT_EQ(Real48(1.0 + 3 * ulp / 2).ToDouble(), 1.0 + 2 * ulp);        // tie, odd goes up
  EXPECT_EQ(Real48(1.0 + ulp / 2 + ulp / 16).ToDouble(), 1.0 + ulp);     // above the tie
  EXPECT_EQ(Real48(1.0 + ulp / 2 - ulp / 16).ToDouble(), 1.0);           // below the tie
  // The fraction rounding up to 2 carries into the exponent.
  const Real48 two(2.0 - ulp / 4);
  EXPECT_EQ(two.Bytes(), (Bytes{0x82, 0, 0, 0, 0, 0}));
  EXPECT_EQ(RoundReal48(1.0 + ulp / 2), 1.0);
  EXPECT_EQ(RoundReal48(-(1.0 + 3 * ulp / 2)), -(1.0 + 2 * ulp));
}

TEST(Real48, RangeEnds) {
  // The largest value: e = 255, all fraction bits.
  const Bytes maxBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  const double max = Real48::FromBytes(maxBytes.data()).ToDouble();
  EXPECT_NEAR(max, 1.7e38, 0.01e38);
  EXPECT_EQ(Real48(max).Bytes(), maxBytes);
  // The smallest: e = 1, fraction 0.
  const double min = std::ldexp(1.0, -128);
  EXPECT_NEAR(min, 2.9e-39, 0.05e-39);
  EXPECT_EQ(Real48(min).Bytes(), (Bytes{0x01, 0, 0, 0, 0, 0}));
  // Below the range: zero; above it: floating point overflow.
  EXPECT_TRUE(Real48(min / 4).IsZero());
  EXPECT_TRUE(Real48(1e-300).IsZero());
  try {
    Real48 big(1e39);
    ADD_FAILURE() << "no run-time error";
  } catch (const platform::RunTimeErrorEx& e) {
    EXPECT_EQ(e.code, 205);
  }
  EXPECT_THROW(Real48(std::nan("")), platform::RunTimeErrorEx);
}

TEST(Real48, EveryEncodingReadsBackToItself) {
  std::mt19937_64 rng(4711);
  for (int i = 0; i < 200000; ++i) {
    Bytes b;
    const std::uint64_t r = rng();
    for (int k = 0; k < 6; ++k) b[k] = static_cast<std::uint8_t>(r >> (8 * k));
    if (b[0] == 0) b[0] = 1;
    const Real48 x = Real48::FromBytes(b.data());
    EXPECT_EQ(Real48(x.ToDouble()).Bytes(), b);
  }
}

// Reading six bytes loaded at once (and the bytes above them ignored) against the
// format's definition, for every exponent, both signs and random fractions.
TEST(Real48, EveryExponentReadsAsDefined) {
  std::mt19937_64 rng(1848);
  for (int e = 0; e <= 255; ++e)
    for (int i = 0; i < 400; ++i) {
      const std::uint64_t r = rng();
      Bytes b;
      b[0] = static_cast<std::uint8_t>(e);
      for (int k = 1; k < 6; ++k) b[k] = static_cast<std::uint8_t>(r >> (8 * k));
      if (i == 0) std::fill(b.begin() + 1, b.end(), 0x00);  // fraction 0, plus
      if (i == 1) std::fill(b.begin() + 1, b.end(), 0xFF);  // every fraction bit, minus
      std::uint64_t field = 0;
      for (int k = 0; k < 5; ++k) field |= static_cast<std::uint64_t>(b[1 + k]) << (8 * k);
      const double fraction = static_cast<double>(field & ((std::uint64_t{1} << 39) - 1));
      const double want = e == 0 ? 0.0 : ((field >> 39) ? -1 : 1) * std::ldexp(1 + std::ldexp(fraction, -39), e - 129);
      std::uint64_t six = r & ~std::uint64_t{0xFFFFFFFFFFFF};  // whatever lies above them
      for (int k = 0; k < 6; ++k) six |= static_cast<std::uint64_t>(b[k]) << (8 * k);
      const double got = Real48::DoubleOfBytes(six);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << "exponent " << e << " i " << i;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(Real48::FromBytes(b.data()).ToDouble()), std::bit_cast<std::uint64_t>(want));
    }
}

// Every price 0,01 .. 9999999,99 that a user can type: as the price field reads it (the
// nearest double), through the file format, back as a double, shown with two decimals.
constexpr long kLowestCents = 1;
constexpr long kHighestCents = 999999999;

std::string Typed(long cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld,%02ld", cents / 100, cents % 100);
  std::string s = buf;
  return std::string(10 - s.size(), ' ') + s;  // right-aligned in the 10 places of the picture
}

double ThroughTheFile(long cents) {
  const double typed = static_cast<double>(cents) / 100.0;
  std::uint8_t file[6];
  Real48(typed).CopyTo(file);
  return Real48::FromBytes(file).ToDouble();
}

TEST(Real48, EveryTypablePriceSurvivesTheFileExactlyEnough) {
  // Exhaustive: the value read back lies so close to the typed one that rounding to two
  // decimals gives the typed digits (far inside the half-cent).
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<long> failures{0};
  std::atomic<long> firstFailure{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (long c = kLowestCents + t; c <= kHighestCents; c += threads) {
        const double back = ThroughTheFile(c);
        const double error = std::fabs(back * 100.0 - static_cast<double>(c));
        if (!(error < 0.001)) {
          if (failures++ == 0) firstFailure = c;
        }
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(failures.load(), 0) << "first failing price (cents): " << firstFailure.load();
}

TEST(Real48, TypedPricesShowUnchangedWithThePicture) {
  // The picture "#######,##" on the value read back gives the text typed, for every
  // price below 1000,00, every 997th price above, and the ends of each decade.
  std::vector<long> samples;
  for (long c = kLowestCents; c < 100000; ++c) samples.push_back(c);
  for (long c = 100000; c <= kHighestCents; c += 997) samples.push_back(c);
  for (long p = 1; p <= kHighestCents; p *= 10)
    for (long d : {-2L, -1L, 0L, 1L, 2L})
      if (p + d >= kLowestCents && p + d <= kHighestCents) samples.push_back(p + d);
  samples.push_back(kHighestCents);
  long checked = 0;
  for (long c : samples) {
    const std::string shown = tui::FormatPicture("#######,##", ThroughTheFile(c));
    ASSERT_EQ(shown, Typed(c)) << "cents " << c;
    ++checked;
  }
  EXPECT_GT(checked, 1000000);
}

}  // namespace
}  // namespace kurvan::store
