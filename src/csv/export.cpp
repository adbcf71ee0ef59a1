#include "csv/export.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "calendar/calendar.h"
#include "csv/exchange_access.h"
#include "platform/cp437.h"
#include "store/stock_record.h"
#include "tui/digits.h"

namespace kurvan::csv {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;
constexpr std::size_t kLeadCopy = 32;

// The digits of v, two at a time from a table; the usual prices (below 10000) without a
// loop. Returns the end.
inline char* WriteUnsigned(std::uint64_t v, char* out) {
  if (v < 100) {
    if (v < 10) {
      *out = static_cast<char>('0' + v);
      return out + 1;
    }
    tui::WriteDigitPair(out, static_cast<unsigned>(v));
    return out + 2;
  }
  if (v < 10000) {
    const std::uint64_t high = v / 100;
    if (high < 10) {
      *out++ = static_cast<char>('0' + high);
    } else {
      tui::WriteDigitPair(out, static_cast<unsigned>(high));
      out += 2;
    }
    tui::WriteDigitPair(out, static_cast<unsigned>(v % 100));
    return out + 2;
  }
  char tmp[24];
  std::size_t n = sizeof tmp;
  while (v >= 100) {
    n -= 2;
    tui::WriteDigitPair(tmp + n, static_cast<unsigned>(v % 100));
    v /= 100;
  }
  if (v >= 10) {
    n -= 2;
    tui::WriteDigitPair(tmp + n, static_cast<unsigned>(v));
  } else {
    tmp[--n] = static_cast<char>('0' + v);
  }
  std::memcpy(out, tmp + n, sizeof tmp - n);
  return out + (sizeof tmp - n);
}

// The price v (0 < v < 1e12) in whole cents when it is what a price with cents becomes
// once stored, else -1. A Real48 has 40 significant bits, so v * 100 is exact, and so is
// its distance to the nearest whole number of cents. A distance well inside half a step
// between neighbouring Real48 values (less what rounding the decimal to a double on the
// way in may add: 2^-13 of a step) settles it without the division. A price with cents
// always lies well inside (a whole 25th of a step from the Real48 nearest to it, at most
// 12 of them), its neighbours well outside; only at a power of two (whose step below is
// half as large) and for prices without cents is the import's own conversion repeated.
inline std::int64_t CentsOf(const store::Real48& price, double v) {
  const double scaled = v * 100;
  const auto cents = static_cast<std::int64_t>(scaled + 0.5);
  const auto& b = price.Bytes();
  const bool powerOfTwo = (b[1] | b[2] | b[3] | b[4] | (b[5] & 0x7F)) == 0;
  const double step = std::bit_cast<double>(static_cast<std::uint64_t>(b[0] + 1023 - 129 - 39) << 52);
  if (!powerOfTwo && std::abs(scaled - static_cast<double>(cents)) <= 49.98 * step) return cents;
  return store::RoundReal48(static_cast<double>(cents) / 100.0) == v ? cents : -1;
}

// A text field, quoted where the separator, a quote, a line end or blanks at its ends
// would change it.
std::string CsvField(const std::string& utf8, char separator) {
  const bool quote = utf8.find_first_of(std::string{separator, '"', '\r', '\n'}) != std::string::npos ||
                     (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
  if (!quote) return utf8;
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}


}  // namespace

namespace {

// A price without a whole number of cents, through printf: rare, and kept out of line
// so that the usual prices need no stack frame for its buffer.
__attribute__((noinline)) std::size_t FormatOddPrice(const store::Real48& price, double v, char decimalMark,
                                                      char* out) {
  char buf[64];
  int len = 0;
  for (int decimals = 3; decimals <= 17; ++decimals) {
    len = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    double back = 0;
    std::from_chars(buf, buf + len, back);
    if (store::Real48(back) == price) break;
  }
  if (len <= 0 || len >= 40) len = std::snprintf(buf, sizeof buf, "%.6e", v);  // beyond any price
  std::memcpy(out, buf, static_cast<std::size_t>(len));
  for (int i = 0; i < len; ++i)
    if (out[i] == '.') out[i] = decimalMark;
  return static_cast<std::size_t>(len);
}

// FormatPrice, inline in the export's loop.
inline std::size_t WritePrice(const store::Real48& price, char decimalMark, char* out) {
  const double v = price.ToDouble();
  // Most prices have cents: those are written without a detour through printf.
  if (v > 0 && v < 1e12) {
    if (const std::int64_t signedCents = CentsOf(price, v); signedCents >= 0) {
      const auto cents = static_cast<std::uint64_t>(signedCents);
      char* p = WriteUnsigned(cents / 100, out);
      *p++ = decimalMark;
      tui::WriteDigitPair(p, static_cast<unsigned>(cents % 100));
      return static_cast<std::size_t>(p + 2 - out);
    }
  }
  return FormatOddPrice(price, v, decimalMark, out);
}

}  // namespace

std::size_t FormatPrice(const store::Real48& price, char decimalMark, char* out) {
  return WritePrice(price, decimalMark, out);
}

std::optional<std::string> ExportPrices(const std::string& exchangePath, const std::vector<std::string>& names,
                                        const ExportOptions& options, const ByteSink& sink) {
  ExchangeLocation where;
  if (auto why = LocateExchange(exchangePath, where)) return why;
  const char sep = options.international ? ',' : ';';
  const char mark = options.international ? '.' : ',';

  // The stocks named, by their index; found by a first pass over the names.
  std::vector<std::int32_t> order;
  if (!names.empty()) {
    std::unordered_map<std::string, std::int32_t> byName;
    const int rc = ForEachRecordBlock(where, [&](std::int32_t first, const std::uint8_t* recs, std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* r = recs + k * store::kRecordSize;
        byName.emplace(std::string(reinterpret_cast<const char*>(r + 1), r[0]), first + static_cast<std::int32_t>(k));
      }
    });
    if (rc == kNoExchange) return NoExchange(exchangePath, "ein Name ist länger als 20 Zeichen");
    if (rc != 0) return platform::Cp437ToUtf8(exchangePath) + ": Lesefehler (DOS-Fehler " + std::to_string(rc) + ")";
    for (const auto& n : names) {
      const auto it = byName.find(n);
      if (it == byName.end()) return "keine Aktie \"" + platform::Cp437ToUtf8(n) + "\" in " + platform::Cp437ToUtf8(exchangePath);
      order.push_back(it->second);
    }
  }

  // The days of the year in date order: their cell and their date as text (all ten
  // characters long).
  struct Day {
    std::size_t cell;
    std::array<char, 10> text;
  };
  calendar::BuildCalendar(where.year);
  std::vector<Day> days;
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= 31; ++d) {
      if (calendar::CalendarCell(d, m) == calendar::kNoDate) continue;
      char buf[40];  // room for any int the compiler may assume
      if (options.international) std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", where.year, m, d);
      else std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, where.year);
      Day& day = days.emplace_back(Day{store::PriceIndex(d, m), {}});
      std::memcpy(day.text.data(), buf, 10);
    }

  // Rows are put together in a buffer of their own and handed on a megabyte at a time.
  std::vector<char> buffer(kFlushBytes + 4096);
  std::size_t used = 0;
  bool sinkOk = true;
  const auto flush = [&] {
    if (sinkOk && used) sinkOk = sink(std::string_view(buffer.data(), used));
    used = 0;
  };
  const auto put = [&](std::string_view text) {
    if (used + text.size() > buffer.size()) flush();
    if (text.size() > buffer.size()) {
      if (sinkOk) sinkOk = sink(text);
      return;
    }
    std::memcpy(buffer.data() + used, text.data(), text.size());
    used += text.size();
  };
  put(options.international ? "Name,Kind,Date,Close\r\n" : "\xEF\xBB\xBF" "Aktie;Art;Datum;Schluss\r\n");
  store::StockRecord rec;
  const auto writeStock = [&](const std::uint8_t* bytes) {
    store::DecodeRecord(bytes, rec);
    std::string lead = CsvField(platform::Cp437ToUtf8(rec.Name()), sep) + sep;
    const std::string kind = store::KindName(rec.kind);
    lead += CsvField(kind.empty() ? std::to_string(rec.kind) : platform::Cp437ToUtf8(kind), sep) + sep;
    // A usual lead (name and kind) is copied in a fixed width, which costs less than a
    // copy of its own length; the row then goes on where the lead ends.
    const std::size_t leadSize = lead.size();
    if (leadSize < kLeadCopy) lead.resize(kLeadCopy);
    // A row is the lead, the date, the separator, a price of at most 40 characters and
    // the line end; the rows of a whole stock fit the buffer.
    const std::size_t longest = lead.size() + 10 + 1 + 40 + 2;
    if (used + days.size() * longest > buffer.size()) flush();
    for (const Day& day : days) {
      const store::Real48& price = rec.prices[day.cell];
      if (price.IsZero()) continue;
      char* p = buffer.data() + used;
      if (leadSize <= kLeadCopy) std::memcpy(p, lead.data(), kLeadCopy);
      else std::memcpy(p, lead.data(), leadSize);
      p += leadSize;
      std::memcpy(p, day.text.data(), 10);
      p += 10;
      *p++ = sep;
      p += WritePrice(price, mark, p);
      *p++ = '\r';
      *p++ = '\n';
      used = static_cast<std::size_t>(p - buffer.data());
    }
  };

  int rc = 0;
  if (names.empty()) {
    rc = ForEachRecordBlock(where, [&](std::int32_t, const std::uint8_t* recs, std::size_t count) {
      for (std::size_t k = 0; k < count && sinkOk; ++k) writeStock(recs + k * store::kRecordSize);
    });
  } else {
    // Named stocks are few: each is read where it lies.
    platform::dos::File f;
    rc = platform::dos::Open(f, where.onDisk, platform::dos::OpenMode::Read);
    std::array<std::uint8_t, store::kRecordSize> bytes;
    for (std::size_t k = 0; k < order.size() && rc == 0 && sinkOk; ++k) {
      rc = platform::dos::Seek(f, static_cast<std::uint64_t>(order[k]) * store::kRecordSize);
      if (rc == 0) rc = platform::dos::Read(f, bytes.data(), bytes.size());
      if (rc == 0) writeStock(bytes.data());
    }
  }
  if (rc == kNoExchange) return NoExchange(exchangePath, "ein Name ist länger als 20 Zeichen");
  if (rc != 0) return platform::Cp437ToUtf8(exchangePath) + ": Lesefehler (DOS-Fehler " + std::to_string(rc) + ")";
  flush();
  if (!sinkOk) return "die Ausgabe kann nicht geschrieben werden";
  return std::nullopt;
}

}  // namespace kurvan::csv
