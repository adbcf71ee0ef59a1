// Exporting: a table that spreadsheet-grade readers open, and files that import again
// to the very same exchange and index bytes. Also the demo exchange itself and the
// command line program's answers to bad calls.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/stats.h"
#include "calendar/calendar.h"
#include "csv/csv_fixture.h"
#include "dos/instance.h"

namespace kurvan::csv::test {
namespace {

TEST_F(CsvTest, PricesAreWrittenWithTheFewestDecimalsThatReadBack) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {12.5, "12,50"}, {0.01, "0,01"}, {9999999.99, "9999999,99"}, {1.6851, "1,6851"}, {12.345, "12,345"},
      {1234.0, "1234,00"}, {1.0 / 3.0, "0,3333333333335"},
  };
  for (const auto& c : cases) {
    char buf[48];
    EXPECT_EQ(std::string(buf, FormatPrice(store::Real48(c.value), ',', buf)), c.text) << c.value;
  }
}

// Prices with cents take a shortcut; it must give what the rule gives (the fewest
// decimals, at least two, that read back to the same Real48) for prices with cents and
// for their neighbours in the format, which have none: around every cent up to 50,00,
// at powers of two (whose neighbour below is closer) and for large and random prices.
TEST_F(CsvTest, TheShortcutForCentsAgreesWithTheRule) {
  const auto byRule = [](const store::Real48& price) {
    char buf[64];
    for (int decimals = 2; decimals <= 17; ++decimals) {
      const int len = std::snprintf(buf, sizeof buf, "%.*f", decimals, price.ToDouble());
      if (store::Real48(std::strtod(buf, nullptr)) == price) {
        std::string text(buf, static_cast<std::size_t>(len));
        std::replace(text.begin(), text.end(), '.', ',');
        return text;
      }
    }
    return std::string("?");
  };
  std::vector<double> bases;
  for (long cents = 1; cents <= 5000; ++cents) bases.push_back(static_cast<double>(cents) / 100.0);
  for (int e = -6; e <= 23; ++e) bases.push_back(std::ldexp(1.0, e));
  std::mt19937_64 random(2026);
  for (int i = 0; i < 3000; ++i) bases.push_back(static_cast<double>(random() % 999999999 + 1) / 100.0);
  bases.push_back(9999999.99);
  for (const double base : bases) {
    const store::Real48 stored(base);
    const double v = stored.ToDouble();
    const double step = std::ldexp(1.0, stored.Bytes()[0] - 129 - 39);  // to the next Real48
    for (const double x : {v, v + step, v - step, v - step / 2}) {
      const store::Real48 price(x);
      char buf[48];
      const std::string text(buf, FormatPrice(price, ',', buf));
      ASSERT_EQ(text, byRule(price)) << std::setprecision(17) << x;
    }
  }
}

// Every stock of DEMO, exported and imported one by one into an exchange that holds
// only the first stock without prices, gives DEMO again: records, kinds, order and
// name index, in both dialects.
TEST_F(CsvTest, ExportedFilesImportToTheSameBytes) {
  const auto demo = ReadAll(demo_);
  const auto demoIndex = ReadAll(dir_.File("DEMO.HSH"));
  for (bool international : {false, true}) {
    SCOPED_TRACE(international ? "international" : "German");
    const std::string all = Export(demo_, {}, international);
    std::vector<std::string> names;
    for (int i = 0; i < StockCount(demo_); ++i) names.push_back(RecordOf(demo_, i).Name());

    const std::string copy = dir_.File("KOPIE.024");
    std::filesystem::remove(dir_.File("KOPIE.HSH"));
    store::StockRecord first = RecordOf(demo_, 0);
    for (auto& p : first.prices) p = store::Real48();
    WriteAll(copy, store::test::EncodedFile({first}));
    for (const auto& name : names) ASSERT_EQ(Import(copy, name, all), "") << name;
    EXPECT_TRUE(ReadAll(copy) == demo);
    EXPECT_TRUE(ReadAll(dir_.File("KOPIE.HSH")) == demoIndex);
    EXPECT_EQ(summary_.nonTrading, 0);

    // One stock alone is a table of its own that imports the same way.
    const std::string one = Export(demo_, {names[27]}, international);
    EXPECT_EQ(one.find(names[0]), std::string::npos);
    ASSERT_EQ(Import(copy, names[27], one), "");
    EXPECT_EQ(summary_.unchanged, prices_.rowsUsed);
  }
}

TEST_F(CsvTest, ExportOpensAsATableInPython) {
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string bin = KURVAN_CSV_BIN;
  const std::string german = dir_.File("demo.csv"), iso = dir_.File("demo_iso.csv");
  ASSERT_EQ(std::system((bin + " export " + demo_ + " -o " + german).c_str()), 0);
  ASSERT_EQ(std::system((bin + " export --iso " + demo_ + " > " + iso).c_str()), 0);
  const std::string script = dir_.File("check.py");
  std::ofstream(script) << R"(import csv, datetime, sys
def check(path, delimiter, date_format, decimal):
    with open(path, newline='', encoding='utf-8-sig') as f:
        rows = list(csv.reader(f, delimiter=delimiter))
    header, body = rows[0], rows[1:]
    assert len(header) == 4, header
    assert all(len(r) == 4 for r in body)
    names = {r[0] for r in body}
    assert len(names) == 30, len(names)
    assert 'Würzburger Hofbräu' in names and 'Weserbörse Index' in names
    for r in body:
        datetime.datetime.strptime(r[2], date_format)
        assert 0.01 <= float(r[3].replace(decimal, '.')) <= 9999999.99, r
    return len(body)
a = check(sys.argv[1], ';', '%d.%m.%Y', ',')
b = check(sys.argv[2], ',', '%Y-%m-%d', '.')
assert a == b
print(a)
)";
  FILE* p = popen(("python3 " + script + " " + german + " " + iso + " 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[4096] = {};
  std::string out;
  while (std::fgets(line, sizeof line, p)) out += line;
  EXPECT_EQ(pclose(p), 0) << out;
  int prices = 0;
  for (int i = 0; i < 30; ++i)
    for (const auto& c : RecordOf(demo_, i).prices) prices += !c.IsZero();
  EXPECT_EQ(out, std::to_string(prices) + "\n");
}

TEST_F(CsvTest, TheDemoShowsEveryTrendWordAndSeveralKinds) {
  calendar::CurrentYear = 2024;
  calendar::BuildCalendar(2024);
  calendar::HolidayMode = calendar::kModeNormal;
  calendar::DayMonth end{31, 12};
  calendar::SeekTradingDay(end, false);
  analysis::AnalysisEndDate = end;
  std::set<int> trends, kinds;
  for (int i = 0; i < StockCount(demo_); ++i) {
    const store::StockRecord rec = RecordOf(demo_, i);
    analysis::ComputeStatistics(rec);
    trends.insert(analysis::RateTrend(rec));
    kinds.insert(rec.kind);
    int priced = 0;
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) {
        const bool trading = calendar::IsTradingDay({static_cast<std::int16_t>(d), static_cast<std::int16_t>(m)});
        EXPECT_EQ(!rec.Price(d, m).IsZero(), trading) << rec.Name() << " " << d << "." << m;
        priced += trading;
      }
    EXPECT_GT(priced, 240);
  }
  EXPECT_EQ(trends, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_GE(kinds.size(), 6u);

  // The same seed gives the same bytes; another seed other prices.
  DemoOptions o;
  o.year = 2024;
  o.name = "NOCHMAL";
  ASSERT_EQ(WriteDemoExchange(dir_.path() + "/", o), std::nullopt);
  EXPECT_TRUE(ReadAll(dir_.File("NOCHMAL.024")) == ReadAll(demo_));
  o.seed = 2;
  o.replace = true;
  ASSERT_EQ(WriteDemoExchange(dir_.path() + "/", o), std::nullopt);
  EXPECT_FALSE(ReadAll(dir_.File("NOCHMAL.024")) == ReadAll(demo_));
  o.replace = false;
  EXPECT_NE(WriteDemoExchange(dir_.path() + "/", o), std::nullopt);  // kept
}

// The program on the command line: wrong calls and bad files give a message on
// standard error and an exit code other than 0, and leave the exchange as it was.
TEST_F(CsvTest, TheCommandRefusesBadCallsAndFiles) {
  const std::string bin = KURVAN_CSV_BIN;
  const auto before = ReadAll(demo_);
  const auto index = ReadAll(dir_.File("DEMO.HSH"));
  WriteAll(dir_.File("leer.csv"), {});
  std::vector<std::uint8_t> big(3u << 20, 'x');
  WriteAll(dir_.File("lang.csv"), big);
  WriteAll(dir_.File("gut.csv"), {'0', '2', '.', '0', '1', '.', '2', '0', '2', '4', ';', '5', '\n'});
  WriteAll(dir_.File("KEINE.024"), std::vector<std::uint8_t>(100, 1));
  const std::string d = dir_.path() + "/";
  struct Case {
    std::string args;
    int code;
    std::string message;  // a part of standard error
  } cases[] = {
      {"", 2, "Aufruf:"},
      {"import " + demo_ + " X", 2, "import braucht"},
      {"import --art 12 " + demo_ + " X " + d + "gut.csv", 2, "unbekannte Art 12"},
      {"export --bunt " + demo_, 2, "unbekannte Option --bunt"},
      {"import " + demo_ + " X " + d + "fehlt.csv", 1, "fehlt.csv: Datei nicht gefunden"},
      {"import " + demo_ + " X " + d, 1, ": keine Datei"},
      {"import " + demo_ + " X " + d + "leer.csv", 1, "leer.csv: die Datei ist leer"},
      {"import " + demo_ + " X " + d + "lang.csv", 1, "kein Trennzeichen"},
      {"import " + demo_ + " Einundzwanzig_Zeichen_ " + d + "gut.csv", 1, "1 bis 20 Zeichen"},
      {"import " + d + "KEINE.024 X " + d + "gut.csv", 1, "keine Börse"},
      {"export " + d + "KEINE.024", 1, "keine Börse"},
      {"export " + demo_ + " Unbekannt", 1, "keine Aktie \"Unbekannt\""},
  };
  for (const auto& c : cases) {
    const std::string err = dir_.File("err.txt");
    const int status = std::system((bin + " " + c.args + " > /dev/null 2> " + err).c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.code) << c.args;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(c.message), std::string::npos) << c.args << "\n" << text.str();
  }
  EXPECT_TRUE(ReadAll(demo_) == before);
  EXPECT_TRUE(ReadAll(dir_.File("DEMO.HSH")) == index);
  // And a good call: the summary on standard output.
  const std::string out = dir_.File("out.txt");
  ASSERT_EQ(std::system((bin + " import " + demo_ + " 'Neue Aktie' " + d + "gut.csv > " + out).c_str()), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"Neue Aktie\": 1 Kurse neu, 0 ersetzt, 0 unverändert; 0 Zeilen übergangen."),
            std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("neu angelegt, Art 1 \"Aktie ST\""), std::string::npos) << text.str();

  // While the program runs, nothing is written.
  const auto withStock = ReadAll(demo_);
  dos::RegisterInstance("KURVAN");
  ASSERT_TRUE(dos::InstanceRegistered());
  const int status = std::system((bin + " import " + demo_ + " 'Noch eine' " + d + "gut.csv 2> " + out).c_str());
  dos::UnregisterInstance();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream refused(out);
  std::stringstream why;
  why << refused.rdbuf();
  EXPECT_NE(why.str().find("KURVAN läuft gerade"), std::string::npos) << why.str();
  EXPECT_TRUE(ReadAll(demo_) == withStock);
}

}  // namespace
}  // namespace kurvan::csv::test
