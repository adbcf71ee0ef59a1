#include "csv/dialect.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>

#include "csv/reader.h"
#include "platform/cp437.h"
#include "store/stock_record.h"

namespace kurvan::csv {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads 1..maxDigits digits at s[i]; advances i.
bool Digits(std::string_view s, std::size_t& i, int minDigits, int maxDigits, int& value) {
  int n = 0;
  value = 0;
  while (i < s.size() && n < maxDigits && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n >= minDigits && !(i < s.size() && s[i] >= '0' && s[i] <= '9');
}

int DaysInMonth(int month, int year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Windows-1252's characters 0x80-0x9F (0 where it has none); 0xA0-0xFF are Latin-1's.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    if (platform::DecodeUtf8(s, i) == 0xFFFD) {
      // A sequence cut off by the end of the sample is no proof against UTF-8.
      if (i >= s.size() && s.size() - start < 4) return true;
      return false;
    }
  }
  return true;
}

// The column names are compared in lower case, with umlauts and ß written out, and
// without blanks, points, hyphens and a unit in brackets: "Schlußkurs (EUR)" is
// "schlusskurs".
std::string NormalName(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '(' || c == '[') break;
    if (c == 0x84 || c == 0x8E) out += "ae";
    else if (c == 0x94 || c == 0x99) out += "oe";
    else if (c == 0x81 || c == 0x9A) out += "ue";
    else if (c == 0xE1) out += "ss";
    else if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
  }
  return out;
}

// Names of the date and price columns, the price names best first.
constexpr std::array<std::string_view, 6> kDateNames = {"datum", "date", "handelstag", "tag", "day", "zeit"};
constexpr std::array<std::string_view, 13> kPriceNames = {
    "schluss", "schlusskurs", "close", "kurs", "letzter", "letzterkurs", "schlusspreis",
    "last", "price", "preis", "closingprice", "adjclose", "adjustedclose"};
constexpr std::array<std::string_view, 4> kStockNames = {"aktie", "name", "wertpapier", "titel"};
constexpr std::array<std::string_view, 3> kKindNames = {"art", "kind", "typ"};

template <std::size_t N>
int Rank(const std::string& name, const std::array<std::string_view, N>& names) {
  for (std::size_t k = 0; k < N; ++k)
    if (name == names[k]) return static_cast<int>(k);
  return -1;
}

// The column whose name ranks best in names; -1 when none matches.
template <std::size_t N>
int FindColumn(const std::vector<std::string>& normal, const std::array<std::string_view, N>& names) {
  int best = -1, bestRank = static_cast<int>(N);
  for (std::size_t c = 0; c < normal.size(); ++c) {
    const int r = Rank(normal[c], names);
    if (r >= 0 && r < bestRank) {
      best = static_cast<int>(c);
      bestRank = r;
    }
  }
  return best;
}

// Counts of the separator outside quotes in a line.
int CountOutsideQuotes(std::string_view line, char sep) {
  bool quoted = false;
  int n = 0;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    else if (c == sep && !quoted) ++n;
  }
  return n;
}

// The separator that splits the first lines alike: the one found the same number of
// times (at least once) in most of them; ';', tab and ',' in this order on a tie.
char GuessSeparator(std::string_view sample) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < sample.size() && lines.size() < 30) {
    std::size_t end = sample.find('\n', pos);
    const bool whole = end != std::string_view::npos;
    if (!whole) end = sample.size();
    std::string_view line = sample.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A line cut off by the end of the sample would count wrongly.
    if (!Trim(line).empty() && (whole || lines.empty())) lines.push_back(line);
    pos = end + 1;
  }
  char best = 0;
  std::size_t bestScore = 0;
  for (char sep : {';', '\t', ','}) {
    std::vector<int> counts;
    for (auto line : lines) counts.push_back(CountOutsideQuotes(line, sep));
    std::size_t score = 0;
    for (int c : counts)
      if (c > 0) score = std::max<std::size_t>(score, static_cast<std::size_t>(std::count(counts.begin(), counts.end(), c)));
    if (score > bestScore) {
      best = sep;
      bestScore = score;
    }
  }
  return best;
}

// The decimal mark that the price texts show: a text holding both marks ends with the
// decimal mark; a mark found twice, or followed by other than three digits, decides
// too. Without a hint a German file (separator ';' or dates with points) has a comma.
char GuessDecimalMark(const std::vector<std::string>& prices, bool german) {
  int comma = 0, point = 0;
  for (const auto& s : prices) {
    const auto c = s.rfind(','), p = s.rfind('.');
    if (c != std::string::npos && p != std::string::npos) {
      (c > p ? comma : point) += 1;
      continue;
    }
    const auto at = c != std::string::npos ? c : p;
    if (at == std::string::npos) continue;
    const char mark = s[at];
    const bool twice = s.find(mark) != at;
    std::size_t digits = 0;
    while (at + 1 + digits < s.size() && std::isdigit(static_cast<unsigned char>(s[at + 1 + digits]))) ++digits;
    const bool decides = twice || digits != 3;
    if (!decides) continue;
    const bool isDecimal = !twice;
    ((mark == ',') == isDecimal ? comma : point) += 1;
  }
  if (comma != point) return comma > point ? ',' : '.';
  return german ? ',' : '.';
}

}  // namespace

DateResult ParseDate(std::string_view text, int nearYear, CsvDate& out) {
  std::string_view s = Trim(text);
  std::size_t cut = 0;
  while (cut < s.size() && s[cut] != ' ' && s[cut] != 'T') ++cut;
  if (cut < s.size() && cut >= 6) s = s.substr(0, cut);
  std::size_t i = 0;
  int a = 0, b = 0, c = 0;
  CsvDate d;
  if (Digits(s, i, 4, 4, a) && i < s.size() && s[i] == '-') {  // JJJJ-MM-TT
    ++i;
    if (!Digits(s, i, 1, 2, b) || i >= s.size() || s[i] != '-') return DateResult::kNoDate;
    ++i;
    if (!Digits(s, i, 1, 2, c) || i != s.size()) return DateResult::kNoDate;
    d = {c, b, a};
  } else {  // TT.MM.JJJJ or TT.MM.JJ
    i = 0;
    if (!Digits(s, i, 1, 2, a) || i >= s.size() || s[i] != '.') return DateResult::kNoDate;
    ++i;
    if (!Digits(s, i, 1, 2, b) || i >= s.size() || s[i] != '.') return DateResult::kNoDate;
    ++i;
    const std::size_t yearStart = i;
    if (!Digits(s, i, 2, 4, c) || i != s.size() || i - yearStart == 3) return DateResult::kNoDate;
    if (i - yearStart == 2) {
      // The century that brings the year nearest to nearYear.
      int year = (nearYear / 100) * 100 + c;
      if (year > nearYear + 50) year -= 100;
      else if (year <= nearYear - 50) year += 100;
      c = year;
    }
    d = {a, b, c};
  }
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.month, d.year))
    return DateResult::kNoCalendarDate;
  out = d;
  return DateResult::kOk;
}

NumberResult ParseNumber(std::string_view text, char decimalMark, double& out) {
  std::string_view s = Trim(text);
  if (s.empty()) return NumberResult::kEmpty;
  const char groupMark = decimalMark == ',' ? '.' : ',';
  std::string plain;
  std::size_t i = 0;
  if (s[0] == '+' || s[0] == '-') {
    if (s[0] == '-') plain += '-';
    ++i;
  }
  int digitsInGroup = 0;
  bool grouped = false, decimal = false, anyDigit = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      plain += c;
      ++digitsInGroup;
      anyDigit = true;
    } else if (c == groupMark && !decimal) {
      // Groups of three digits, the first of one to three.
      if (digitsInGroup == 0 || (grouped ? digitsInGroup != 3 : digitsInGroup > 3)) return NumberResult::kNoNumber;
      grouped = true;
      digitsInGroup = 0;
    } else if (c == decimalMark && !decimal) {
      if (grouped && digitsInGroup != 3) return NumberResult::kNoNumber;
      decimal = true;
      plain += '.';
      digitsInGroup = 0;
    } else {
      return NumberResult::kNoNumber;
    }
  }
  if (!anyDigit || (grouped && !decimal && digitsInGroup != 3)) return NumberResult::kNoNumber;
  if (plain.size() > 64) return NumberResult::kNoNumber;
  double v = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec != std::errc() || end != plain.data() + plain.size()) return NumberResult::kNoNumber;
  out = v;
  return NumberResult::kOk;
}

std::string ToCp437(std::string_view text, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return platform::Utf8ToCp437(text);
  std::string out;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    char32_t cp = c;
    if (c >= 0x80 && c < 0xA0) cp = kWindows1252High[c - 0x80];
    const int b = cp ? platform::UnicodeToCp437(cp) : -1;
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

int KindFromText(std::string_view cp437) {
  const std::string_view s = Trim(cp437);
  if (s.size() == 1 && s[0] >= '1' && s[0] <= '9') return s[0] - '0';
  const std::string wanted = NormalName(s);
  if (wanted.empty()) return 0;
  for (int k = 1; k <= store::kKindCount; ++k)
    if (NormalName(store::KindName(static_cast<unsigned>(k))) == wanted) return k;
  if (wanted == "optionen") return 5;  // as the kind menu names it
  return 0;
}

std::optional<std::string> DetectDialect(std::string_view sample, const std::string& priceColumn, int nearYear,
                                         Dialect& out) {
  Dialect d;
  if (sample.empty()) return "die Datei ist leer";
  if (sample.size() >= 2 && ((sample[0] == '\xFF' && sample[1] == '\xFE') || (sample[0] == '\xFE' && sample[1] == '\xFF')))
    return "UTF-16 wird nicht gelesen; bitte als UTF-8 oder Windows-1252 speichern";
  if (sample.substr(0, 3) == "\xEF\xBB\xBF") d.bomBytes = 3;
  const std::string_view text = sample.substr(d.bomBytes);
  if (text.find('\0') != std::string_view::npos) return "keine Textdatei (Nullbytes)";
  d.encoding = d.bomBytes || IsValidUtf8(text) ? Encoding::kUtf8 : Encoding::kWindows1252;
  d.separator = GuessSeparator(text);
  if (!d.separator) return "kein Trennzeichen (';', ',' oder Tabulator) erkannt";

  // The first rows, whole ones only. They are tokenized in small pieces, so that the
  // rest of the sample is not tokenized twice (it is read again with the file).
  constexpr std::size_t kFirstRows = 200, kPiece = 4096;
  std::vector<std::vector<std::string>> rows;
  const std::size_t lastLineEnd = text.rfind('\n');
  const std::string_view whole = lastLineEnd == std::string_view::npos ? text : text.substr(0, lastLineEnd + 1);
  CsvReader reader(d.separator, [&](const CsvRow& row) {
    rows.push_back(row.fields);
    return rows.size() < kFirstRows;
  });
  bool more = true;
  for (std::size_t at = 0; more && at < whole.size(); at += kPiece) more = reader.Feed(whole.substr(at, kPiece));
  if (more) reader.Finish();
  if (rows.empty()) return "keine Zeile gefunden";

  CsvDate date;
  const auto isDate = [&](const std::string& s) { return ParseDate(s, nearYear, date) == DateResult::kOk; };
  // The data begin with the first row holding a date; the row before names the columns,
  // and rows before that (a title, the account, the period) are passed over.
  const auto holdsDate = [&](const std::vector<std::string>& row) { return std::any_of(row.begin(), row.end(), isDate); };
  std::size_t firstData = static_cast<std::size_t>(std::find_if(rows.begin(), rows.end(), holdsDate) - rows.begin());
  if (firstData == rows.size()) firstData = 1;
  d.header = firstData > 0;
  d.skipRows = static_cast<long>(firstData);
  std::vector<std::string> names;
  if (d.header)
    for (const auto& f : rows[firstData - 1]) names.push_back(NormalName(ToCp437(f, d.encoding)));

  // The date column: named so, else the first column of the first data row holding a date.
  d.dateColumn = d.header ? FindColumn(names, kDateNames) : -1;
  if (d.dateColumn < 0) {
    for (std::size_t r = firstData; r < rows.size() && d.dateColumn < 0; ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        if (isDate(rows[r][c])) {
          d.dateColumn = static_cast<int>(c);
          break;
        }
  }
  if (d.dateColumn < 0) return "keine Datumsspalte erkannt";

  if (!priceColumn.empty()) {
    const bool number = std::all_of(priceColumn.begin(), priceColumn.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number) {
      d.priceColumn = std::atoi(priceColumn.c_str()) - 1;
      if (d.priceColumn < 0 || d.priceColumn >= static_cast<int>(kMaxFields)) return "Spalte " + priceColumn + " gibt es nicht";
    } else {
      const std::string wanted = NormalName(platform::Utf8ToCp437(priceColumn));
      for (std::size_t c = 0; c < names.size(); ++c)
        if (names[c] == wanted) d.priceColumn = static_cast<int>(c);
      if (d.priceColumn < 0) return "keine Spalte namens \"" + priceColumn + "\"";
    }
  } else if (d.header) {
    d.priceColumn = FindColumn(names, kPriceNames);
    if (d.priceColumn < 0) return "keine Kursspalte erkannt (Schluss, Schlusskurs, Close, Kurs, Letzter); --spalte nennt sie";
  } else {
    // Without names: the first column after the date holding a number.
    double v = 0;
    for (std::size_t r = firstData; r < rows.size() && d.priceColumn < 0; ++r)
      for (std::size_t c = static_cast<std::size_t>(d.dateColumn) + 1; c < rows[r].size(); ++c)
        if (ParseNumber(rows[r][c], ',', v) == NumberResult::kOk || ParseNumber(rows[r][c], '.', v) == NumberResult::kOk) {
          d.priceColumn = static_cast<int>(c);
          break;
        }
    if (d.priceColumn < 0) return "keine Kursspalte erkannt; --spalte nennt sie";
  }
  if (d.header) {
    d.nameColumn = FindColumn(names, kStockNames);
    d.kindColumn = FindColumn(names, kKindNames);
  }

  std::vector<std::string> prices;
  bool pointDates = false;
  for (std::size_t r = firstData; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (static_cast<std::size_t>(d.priceColumn) < row.size()) prices.push_back(row[static_cast<std::size_t>(d.priceColumn)]);
    if (static_cast<std::size_t>(d.dateColumn) < row.size() &&
        row[static_cast<std::size_t>(d.dateColumn)].find('.') != std::string::npos)
      pointDates = true;
  }
  d.decimalMark = GuessDecimalMark(prices, d.separator == ';' || pointDates);
  out = d;
  return std::nullopt;
}

}  // namespace kurvan::csv
