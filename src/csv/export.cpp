#include "csv/export.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "calendar/calendar.h"
#include "csv/exchange_access.h"
#include "platform/cp437.h"
#include "store/stock_record.h"

namespace kurvan::csv {

namespace {

constexpr std::size_t kFlushBytes = 1 << 20;

// The digits of v; two at a time from a table.
std::size_t WriteUnsigned(unsigned long long v, char* out) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  char tmp[24];
  std::size_t n = sizeof tmp;
  while (v >= 100) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    tmp[--n] = kPairs[pair + 1];
    tmp[--n] = kPairs[pair];
  }
  if (v >= 10) {
    tmp[--n] = kPairs[v * 2 + 1];
    tmp[--n] = kPairs[v * 2];
  } else {
    tmp[--n] = static_cast<char>('0' + v);
  }
  std::memcpy(out, tmp + n, sizeof tmp - n);
  return sizeof tmp - n;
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

std::size_t FormatPrice(const store::Real48& price, char decimalMark, char* out) {
  const double v = price.ToDouble();
  // Most prices have cents: those are written without a detour through printf.
  if (v > 0 && v < 1e12) {
    const auto cents = static_cast<unsigned long long>(v * 100 + 0.5);
    if (store::RoundReal48(static_cast<double>(cents) / 100.0) == v) {
      std::size_t n = WriteUnsigned(cents / 100, out);
      out[n++] = decimalMark;
      out[n++] = static_cast<char>('0' + cents / 10 % 10);
      out[n++] = static_cast<char>('0' + cents % 10);
      return n;
    }
  }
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

  // The dates of the year as text (all ten characters long), for the dates that exist.
  calendar::BuildCalendar(where.year);
  std::array<std::array<char, 10>, store::kPriceCells> dates{};
  std::array<bool, store::kPriceCells> exists{};
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= 31; ++d) {
      if (calendar::CalendarCell(d, m) == calendar::kNoDate) continue;
      char buf[40];  // room for any int the compiler may assume
      if (options.international) std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", where.year, m, d);
      else std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d, m, where.year);
      std::memcpy(dates[store::PriceIndex(d, m)].data(), buf, 10);
      exists[store::PriceIndex(d, m)] = true;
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
    // A row is the lead (a name has 20 characters), the date, the separator, a price of
    // at most 40 characters and the line end: it fits the buffer's margin.
    const std::size_t longest = lead.size() + 10 + 1 + 40 + 2;
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) {
        const std::size_t i = store::PriceIndex(d, m);
        if (rec.prices[i].IsZero() || !exists[i]) continue;
        if (used + longest > buffer.size()) flush();
        char* p = buffer.data() + used;
        std::memcpy(p, lead.data(), lead.size());
        p += lead.size();
        std::memcpy(p, dates[i].data(), 10);
        p += 10;
        *p++ = sep;
        p += FormatPrice(rec.prices[i], mark, p);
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
