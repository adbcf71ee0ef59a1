// The listing as text: numbers in their pictures, the page header, the rules of a line
// and the days a period walks through.
#include "listings/listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/cp437.h"
#include "tui/strings.h"

namespace kurvan::listings {
namespace {

using namespace platform::literals;

// Listing text as a person's file holds it.
std::string Utf8(std::string_view cp437) {
  std::string out;
  platform::AppendCp437TextAsUtf8(out, cp437);
  return out;
}

std::string Picture(double value, int integerDigits) {
  std::string out;
  AppendPicture(out, value, integerDigits, 2);
  return out;
}

// The quick path must write what the general picture formatter writes.
TEST(ListingText, NumbersAsTheirPicturesWriteThem) {
  const double edges[] = {0, 0.004, 0.005, 0.015, 1.005, 2.675, 12.5, 99.995, 999.994, 999.995, 9999999.99,
                          9999999.994, 9999999.995, 10000000, 1e9, 1e12, 1e300, -0.001, -3.25, -99.99, -99.995,
                          -100, -999999.99, -1000000, 1.0 / 3, 2.0 / 3, 123456.785};
  std::mt19937_64 random(7);
  std::vector<double> values(std::begin(edges), std::end(edges));
  for (int i = 0; i < 20000; ++i) {
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-3, 9)(random));
    values.push_back(i % 3 == 0 ? -magnitude : magnitude);
    // Values a cent apart, where rounding has the most to decide.
    values.push_back(std::round(magnitude * 100) / 100 + (i % 2 ? 0.005 : 0));
  }
  for (double v : values) {
    EXPECT_EQ(Picture(v, 7), tui::FormatPicture("#######,##", v)) << v;
    EXPECT_EQ(Picture(v, 3), tui::FormatPicture("###,##", v)) << v;
  }
}

TEST(ListingText, HeaderNamesExchangeYearAndPage) {
  struct Case {
    const char* file;
    int page;
    std::string firstLine;
  };
  const std::string gap(35, ' ');
  const Case cases[] = {
      {"DAX.988", 1, "Börse: DAX   Jahr: 1988" + gap + "Seite   1"},
      {"DAX.005", 2, "\fBörse: DAX   Jahr: 2005" + gap + "Seite   2"},
      {"DAX.899", 12, "\fBörse: DAX   Jahr: 2899" + gap + "Seite  12"},
      {"DAX.900", 1, "Börse: DAX   Jahr: 1900" + gap + "Seite   1"},
  };
  for (const Case& c : cases) {
    const std::string header = Utf8(ListingHeader(c.file, c.page));
    const std::string expected = c.firstLine +
                                 "\n\nDatum  Aktienname                 Kurs   +/- %  Art   Minimum    Maximum\n\n";
    EXPECT_EQ(header, expected) << c.file << " page " << c.page;
  }
}

class ListingLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calendar::CurrentYear = 2024;
    calendar::BuildCalendar(2024);
    calendar::HolidayMode = calendar::kModeNormal;
  }
  void TearDown() override { calendar::HolidayMode = calendar::kModeNormal; }
};

// Day and month padded with blanks, the name to 20, the kind's two columns, and the
// lowest and highest price of every cell from 1 January on, the 31 cells of earlier
// months included, counting only prices above 0.
TEST_F(ListingLineTest, LineColumnsAndYearExtremes) {
  store::StockRecord rec;
  rec.SetName("Öl & Gas"_cp);
  rec.Price(31, 2) = store::Real48(2);  // a cell without a date still counts
  rec.Price(1, 3) = store::Real48(5);
  rec.Price(3, 4) = store::Real48(8);
  rec.Price(4, 4) = store::Real48(-1);  // not above 0
  rec.Price(5, 4) = store::Real48(50);  // after the day: not yet
  struct Case {
    DayMonth day;
    unsigned kind;
    std::string line;
  };
  const Case cases[] = {
      {{29, 2}, 1, "29. 2  Öl & Gas                   0,00    0,00  ST       0,00       0,00  \n"},
      {{1, 3}, 2, " 1. 3  Öl & Gas                   5,00    0,00  VZ       2,00       5,00  \n"},
      {{3, 4}, 9, " 3. 4  Öl & Gas                   8,00    0,00  £        2,00       8,00  \n"},
      // No kind: two columns fewer; -112,5 % does not fit its picture.
      {{4, 4}, 0, " 4. 4  Öl & Gas                  -1,00  ***,**         2,00       8,00  \n"},
  };
  for (const Case& c : cases) {
    rec.kind = static_cast<std::uint16_t>(c.kind);
    EXPECT_EQ(Utf8(ListingLine(rec, c.day)), c.line) << c.day.day << "." << c.day.month;
  }
}

TEST_F(ListingLineTest, ChangeAgainstThePreviousTradingDay) {
  store::StockRecord rec;
  rec.Price(1, 1) = store::Real48(3);   // a holiday: never a previous trading day
  rec.Price(2, 1) = store::Real48(10);  // the year's first trading day
  rec.Price(3, 1) = store::Real48(12.5);
  rec.Price(5, 1) = store::Real48(11);
  rec.Price(8, 1) = store::Real48(9.9);  // Monday after a Friday of 11
  rec.Price(9, 1) = store::Real48(0);
  struct Case {
    DayMonth day;
    double change;
  };
  const Case cases[] = {
      {{2, 1}, 0},      // turns back to the day itself
      {{3, 1}, 25},     // 12,5 after 10
      {{4, 1}, 0},      // no price: 0, not -100
      {{5, 1}, 0},      // after a day without price
      {{8, 1}, -10},    // over the weekend
      {{9, 1}, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(PriceChange(rec, c.day), c.change, 1e-9) << c.day.day << "." << c.day.month;
}

TEST_F(ListingLineTest, DaysOfAPeriod) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    DayMonth first, last;
    std::vector<DayMonth> days;
  };
  const Case cases[] = {
      {"one day", calendar::kModeNormal, {5, 1}, {5, 1}, {{5, 1}}},
      {"first after last: that day only", calendar::kModeNormal, {9, 1}, {3, 1}, {{9, 1}}},
      {"over a weekend", calendar::kModeNormal, {4, 1}, {9, 1}, {{4, 1}, {5, 1}, {8, 1}, {9, 1}}},
      {"Easter and the month's end", calendar::kModeNormal, {27, 3}, {3, 4}, {{27, 3}, {28, 3}, {2, 4}, {3, 4}}},
      {"the year's last trading day", calendar::kModeNormal, {27, 12}, {31, 12}, {{27, 12}, {30, 12}, {31, 12}}},
      {"from the last trading day on", calendar::kModeNormal, {31, 12}, {31, 12}, {{31, 12}}},
      {"every day: Saturday and Sunday listed", calendar::kModeWeekendsOff, {5, 1}, {8, 1}, {{5, 1}, {6, 1}, {7, 1}, {8, 1}}},
  };
  for (const Case& c : cases) {
    calendar::HolidayMode = c.mode;
    EXPECT_EQ(ListingDays(c.first, c.last), c.days) << c.name;
  }
}

}  // namespace
}  // namespace kurvan::listings
