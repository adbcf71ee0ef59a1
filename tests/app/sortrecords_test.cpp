/*
 * Drives SortRecords through its three callbacks: one hands records in with SortRelease, one says
 * whether a record comes before another, and one fetches them with SortReturn until it yields
 * false. Numbers go through a shared helper, while strings with a length byte in front use their
 * own callbacks. The platform heap is set up first in each test, since the sort is expected to
 * draw on it and give everything back.
 */
#include "app/services/sortrecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/memory.h"

namespace kurvan::app {
namespace {

// Hands in the whole of in, whatever announced says, so a caller can announce fewer records than
// arrive.
std::vector<std::uint32_t> SortNumbers(const std::vector<std::uint32_t>& in, int announced, int* result) {
  std::vector<std::uint32_t> out;
  *result = SortRecords(
      announced, 4, [&] { for (auto v : in) SortRelease(&v); },
      [](const void* a, const void* b) {
        std::uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        return x < y;
      },
      [&] {
        std::uint32_t v;
        while (SortReturn(&v)) out.push_back(v);
      });
  return out;
}

TEST(SortRecords, SortsAcrossPagesAndGivesAllMemoryBack) {
  platform::InitHeap();
  std::vector<std::uint32_t> in(10001);
  std::mt19937 rng(7);
  for (auto& v : in) v = rng() % 500;  // many duplicates
  std::size_t before = platform::MemAvail();
  int result = -1;
  auto out = SortNumbers(in, static_cast<int>(in.size()), &result);
  EXPECT_EQ(result, SortOk);
  // Equal numbers can't be told apart, so the unstable std::sort still gives the one right answer.
  auto expected = in;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(platform::MemAvail(), before);
}

TEST(SortRecords, ResultCodes) {
  platform::InitHeap();
  int result = -1;
  auto out = SortNumbers({3, 1, 2}, 2, &result);
  EXPECT_EQ(result, SortTooMany);
  EXPECT_TRUE(out.empty());

  out = SortNumbers({}, 0, &result);
  EXPECT_EQ(result, SortOk);
  EXPECT_TRUE(out.empty());

  platform::InitHeap(1000);  // not even one page of the element table
  out = SortNumbers({3, 1, 2}, 3, &result);
  EXPECT_EQ(result, SortNoMemory);
  EXPECT_TRUE(out.empty());
  platform::InitHeap();
}

TEST(SortRecords, LengthPrefixedStrings) {
  platform::InitHeap();
  std::vector<std::string> names = {"Zeta", "alpha", "Alpha", "\x84rger", "Beta"};
  std::vector<std::string> out;
  int result = SortRecords(
      0, 0,
      [&] {
        for (auto& n : names) {
          std::string s(1, static_cast<char>(n.size()));
          s += n;
          SortRelease(s.data());
        }
      },
      [](const void* a, const void* b) {
        auto* x = static_cast<const unsigned char*>(a);
        auto* y = static_cast<const unsigned char*>(b);
        // Characters compare as unsigned values here, so 0x84 (132) comes after 'z' (122) even
        // where char is signed.
        return std::string_view(reinterpret_cast<const char*>(x + 1), x[0]) <
               std::string_view(reinterpret_cast<const char*>(y + 1), y[0]);
      },
      [&] {
        // One length byte plus at most 255 characters.
        unsigned char buf[256];
        while (SortReturn(buf)) out.emplace_back(reinterpret_cast<char*>(buf + 1), buf[0]);
      });
  EXPECT_EQ(result, SortOk);
  // Plain code page order: upper case first, umlauts after z.
  EXPECT_EQ(out, (std::vector<std::string>{"Alpha", "Beta", "Zeta", "alpha", "\x84rger"}));
}

}  // namespace
}  // namespace kurvan::app
