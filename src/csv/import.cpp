/*
 * Brings the prices of one stock from a text file into an exchange, in two steps joined by a
 * PriceTable. ReadPriceFile detects the dialect from a sample, feeds the bytes to a CsvReader and
 * lets a RowJudge put accepted prices into the table. StorePrices then merges the table into a
 * copy of the exchange file, renames the copy over it and keeps the name index in the global
 * store::Exchange in step. The table's cells know only day and month, so both steps must be meant
 * for the same year, which ExchangeYear supplies.
 */
#include "csv/import.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "calendar/calendar.h"
#include "csv/dialect.h"
#include "csv/exchange_access.h"
#include "csv/reader.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/exitchain.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/nameindex.h"
#include "store/record_copy.h"

namespace kurvan::csv {

namespace dos = platform::dos;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Zero stands for "no price" in the table's cells, so it must not pass as a price.
constexpr double kLowest = 0.01;
constexpr double kHighest = 9999999.99;

// The rows of one price file, judged one by one.
class RowJudge {
 public:
  RowJudge(const Dialect& d, const std::string& stockName, int year, PriceTable& out)
      : d_(d), stockName_(stockName), year_(year), otherYear_("anderes Jahr als " + std::to_string(year)), out_(out) {}

  // Returns true on every path, so a refused row never stops the reader. Two rows for one day both
  // count as used, and the later price stays.
  bool operator()(const CsvRow& row) {
    if (rowsSeen_++ < d_.skipRows) return true;
    if (std::all_of(row.fields.begin(), row.fields.end(), [](const std::string& f) {
          return f.find_first_not_of(" \t") == std::string::npos;
        }))
      return true;  // an empty line of separators
    if (d_.nameColumn >= 0) {
      // Compared letter for letter in code page 437, so stockName has to be in that code page.
      // Clearing lastReason_ ends a run of refusals: the next one opens a new group even for the
      // same reason.
      if (ToCp437(Field(row, d_.nameColumn), d_.encoding) != stockName_) {
        ++out_.rowsOfOtherStocks;
        lastReason_.clear();
        return true;
      }
      // The first kind recognised holds; a text that gives 0 lets a later row of the stock try
      // again.
      if (d_.kindColumn >= 0 && !out_.kindInFile)
        out_.kindInFile = KindFromText(ToCp437(Field(row, d_.kindColumn), d_.encoding));
    }
    CsvDate date;
    switch (ParseDate(Field(row, d_.dateColumn), year_, date)) {
      case DateResult::kNoDate: return Refuse(row.line, "kein Datum");
      case DateResult::kNoCalendarDate: return Refuse(row.line, "kein Kalendertag");
      case DateResult::kOk: break;
    }
    if (date.year != year_) return Refuse(row.line, otherYear_);
    double price = 0;
    switch (ParseNumber(Field(row, d_.priceColumn), d_.decimalMark, price)) {
      case NumberResult::kEmpty: return Refuse(row.line, "kein Kurs");
      case NumberResult::kNoNumber: return Refuse(row.line, "Kurs ist keine Zahl");
      case NumberResult::kOk: break;
    }
    if (price < kLowest || price > kHighest) return Refuse(row.line, "Kurs außerhalb 0,01–9999999,99");
    out_.cells[store::PriceIndex(date.day, date.month)] = store::Real48(price);
    ++out_.rowsUsed;
    lastReason_.clear();
    return true;
  }

 private:
  // A row too short for the column gives an empty field, and so does column -1, which the cast
  // turns into a huge index.
  static std::string_view Field(const CsvRow& row, int column) {
    return static_cast<std::size_t>(column) < row.fields.size() ? std::string_view(row.fields[static_cast<std::size_t>(column)])
                                                                : std::string_view();
  }

  // Consecutive rows refused for the same reason form one group.
  bool Refuse(long line, std::string_view reason) {
    ++out_.rowsSkipped;
    if (reason == lastReason_ && out_.refusalGroupsLeftOut == 0 && !out_.refusals.empty() &&
        out_.refusals.back().reason == reason) {
      out_.refusals.back().lastLine = line;
    } else if (reason == lastReason_ && out_.refusals.size() == kMaxRefusalGroups) {
      // the group went on beyond the listed ones
    } else if (out_.refusals.size() < kMaxRefusalGroups) {
      out_.refusals.push_back({line, line, std::string(reason)});
    } else {
      ++out_.refusalGroupsLeftOut;
    }
    if (lastReason_ != reason) lastReason_ = reason;
    return true;
  }

  // Held by reference: the dialect, the name and the table have to outlive the judge.
  const Dialect& d_;
  const std::string& stockName_;
  int year_;
  std::string otherYear_;
  PriceTable& out_;
  long rowsSeen_ = 0;
  std::string lastReason_;
};

}  // namespace

std::optional<std::string> ReadPriceFile(const ByteSource& source, const std::string& stockName, int year,
                                         const ImportOptions& options, PriceTable& out) {
  out = PriceTable{};
  // The first bytes tell the dialect; they are then read like the rest.
  std::string sample;
  std::vector<char> chunk(kChunk);
  // The source may deliver less than asked for; only 0 means the end.
  while (sample.size() < kChunk) {
    const std::size_t got = source(chunk.data(), kChunk - sample.size());
    if (got == 0) break;
    sample.append(chunk.data(), got);
  }
  Dialect d;
  if (auto why = DetectDialect(sample, options.priceColumn, year, d)) return why;

  RowJudge judge(d, stockName, year, out);
  CsvReader reader(d.separator, std::ref(judge));
  bool ok = reader.Feed(std::string_view(sample).substr(d.bomBytes));
  sample.clear();
  sample.shrink_to_fit();
  while (ok) {
    const std::size_t got = source(chunk.data(), chunk.size());
    if (got == 0) break;
    ok = reader.Feed(std::string_view(chunk.data(), got));
  }
  if (ok) reader.Finish();
  if (!reader.error().empty()) return reader.error();
  return std::nullopt;
}

std::optional<std::string> ExchangeYear(const std::string& exchangePath, int& year) {
  ExchangeLocation where;
  if (auto why = LocateExchange(exchangePath, where)) return why;
  year = where.year;
  return std::nullopt;
}

std::optional<std::string> StorePrices(const std::string& exchangePath, const std::string& stockName,
                                       const PriceTable& prices, const ImportOptions& options, ImportSummary& out) {
  out = ImportSummary{};
  ExchangeLocation where;
  if (auto why = LocateExchange(exchangePath, where)) return why;
  if (stockName.empty() || stockName.size() > store::kNameMax) return "der Name einer Aktie hat 1 bis 20 Zeichen";

  // The name index as the program would have it on loading the exchange. Its file is
  // compared with the records while they are copied (the exchange is read once); an
  // index that names any record otherwise is rebuilt from the file and the copy made
  // again, as the program would rebuild it on loading.
  store::ExchangeState& x = store::Exchange;
  // The index calls below are given no path, so the global exchange has to name directory and file
  // first.
  x.path = where.dir;
  x.fileName = where.fileName;
  x.loaded = false;
  bool indexRebuilt = !store::ReadIndexOfExchangeUnchecked(where.stocks);
  if (indexRebuilt) store::RebuildIndexFromFile();
  x.lastStock = static_cast<std::int16_t>(where.stocks - 1);

  calendar::BuildCalendar(where.year);
  const std::string copyPath = where.dir + store::ExchangeNameOf(where.fileName) + ".SIC";
  std::optional<store::RecordCopy> copy;
  store::StockRecord rec;
  int target = -1;
  int rc = dos::kOk;
  const auto apply = [&](store::StockRecord& r) {
    for (std::size_t i = 0; i < store::kPriceCells; ++i) {
      const store::Real48& p = prices.cells[i];
      // An empty cell leaves the stored price alone, so an import never deletes one.
      if (p.IsZero()) continue;
      store::Real48& cell = r.prices[i];
      if (cell == p) {
        ++out.unchanged;
        continue;
      }
      (cell.IsZero() ? out.written : out.replaced) += 1;
      cell = p;
      // The twelve months of one day lie side by side: i = 25 gives day 25 / 12 + 1 = 3 and month
      // 25 % 12 + 1 = 2, the third of February.
      const int day = static_cast<int>(i / 12) + 1, month = static_cast<int>(i % 12) + 1;
      const calendar::DayCode code = calendar::CalendarCell(day, month);
      if (code < 1 || code > 5) ++out.nonTrading;
    }
  };

  for (;;) {
    // The loop runs at most twice, since after a rebuild indexFits stays true. The counts start
    // anew because apply has already added to them in the pass given up.
    out = ImportSummary{};
    target = store::IndexLookup(stockName);
    if (target < 0) {
      if (where.stocks > store::kMaxStockIndex) return "die Börse hat schon 10001 Aktien";
      target = where.stocks;
      out.added = true;
      out.kind = options.kind ? options.kind : prices.kindInFile ? prices.kindInFile : 1;
    }

    // The copy: every record as it is, the stock's own with the new prices.
    copy.emplace(copyPath);
    const store::IndexRecordCheck check(indexRebuilt ? 0 : where.stocks);
    bool indexFits = true;
    rc = ForEachRecordBlock(where, [&](std::int32_t first, const std::uint8_t* records, std::size_t count) {
      for (std::size_t k = 0; indexFits && !indexRebuilt && k < count; ++k)
        indexFits = check.Matches(first + static_cast<std::int32_t>(k), records + k * store::kRecordSize);
      // For target 60 the full block starting at 56 gives k = 4: four records go over as bytes,
      // the fifth is decoded and changed, and the other 56 - 4 - 1 = 51 follow as bytes. A new
      // stock's target equals where.stocks, lies in no block and is added after the loop.
      if (target >= first && target < first + static_cast<std::int32_t>(count)) {
        const std::size_t k = static_cast<std::size_t>(target - first);
        copy->AddBytes(records, k);
        store::DecodeRecord(records + k * store::kRecordSize, rec);
        apply(rec);
        copy->Add(rec);
        copy->AddBytes(records + (k + 1) * store::kRecordSize, count - k - 1);
      } else {
        copy->AddBytes(records, count);
      }
    });
    if (rc != dos::kOk || indexFits) break;
    copy->Discard();
    copy.reset();
    store::RebuildIndexFromFile();
    indexRebuilt = true;
  }
  if (out.added) {
    rec = store::StockRecord{};
    rec.SetName(stockName);
    rec.kind = static_cast<std::uint16_t>(out.kind);
    apply(rec);
    copy->Add(rec);
  }
  if (rc != dos::kOk) {
    copy->Discard();
    if (rc == kNoExchange) return NoExchange(exchangePath, "ein Name ist länger als 20 Zeichen");
    return platform::Cp437ToUtf8(exchangePath) + ": Lesefehler (DOS-Fehler " + std::to_string(rc) + ")";
  }
  // A new stock counts as a change even when it brings no prices.
  if (out.written == 0 && out.replaced == 0 && !out.added) {
    copy->Discard();  // nothing to change: the exchange stays as it is
  } else {
    // Up to the rename only the copy has been written, so a failure here just has to discard it.
    if (int w = copy->Finish(); w != dos::kOk) {
      copy->Discard();
      return platform::Cp437ToUtf8(copyPath) + ": Schreibfehler (DOS-Fehler " + std::to_string(w) + "), Börse unverändert";
    }
    if (int r = dos::Rename(copyPath, where.onDisk, true); r != dos::kOk) {
      copy->Discard();
      return platform::Cp437ToUtf8(exchangePath) + ": kann nicht ersetzt werden (DOS-Fehler " + std::to_string(r) +
             "), Börse unverändert";
    }
  }
  if (out.added) {
    // Done only after the rename, so that a failed import leaves no name in the index whose record
    // the file lacks.
    store::IndexInsert(rec, target);
    x.lastStock = static_cast<std::int16_t>(target);
  }
  // The exchange is written; an index that cannot be saved is rebuilt by the program
  // when it loads the exchange (the old one no longer fits it).
  try {
    if (x.indexChanged) out.indexSaved = store::WriteIndexFile(x.path, x.fileName) == store::IndexSaved::kSaved;
  } catch (const platform::RunTimeErrorEx&) {
    out.indexSaved = false;
  }
  return std::nullopt;
}

}  // namespace kurvan::csv
