#include "csv/reader.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace kurvan::csv {

namespace {

// libcsv grows its field buffer through this function: a field beyond the limit gets
// no memory, and the parser stops with CSV_ENOMEM.
void* BoundedRealloc(void* p, std::size_t size) {
  if (size > kMaxFieldBytes + 256) return nullptr;
  return std::realloc(p, size);
}

// Only blanks around a field are dropped; a tab may be the separator.
int IsBlank(unsigned char c) { return c == ' '; }

}  // namespace

struct CsvReader::Parser {
  csv_parser p{};
};

CsvReader::CsvReader(char separator, RowHandler onRow)
    : parser_(std::make_unique<Parser>()), onRow_(std::move(onRow)), separator_(separator) {
  // Every line end is reported, so that lines can be counted; empty rows are dropped.
  if (csv_init(&parser_->p, CSV_REPALL_NL) != 0) {
    Fail("kein Speicher für den CSV-Leser");
    return;
  }
  csv_set_delim(&parser_->p, static_cast<unsigned char>(separator));
  for (const char c : {separator, '\n', '\r', '"'}) special_[static_cast<unsigned char>(c)] = true;
  csv_set_space_func(&parser_->p, IsBlank);
  csv_set_realloc_func(&parser_->p, BoundedRealloc);
}

CsvReader::~CsvReader() { csv_free(&parser_->p); }

void CsvReader::Fail(std::string message) {
  if (!stopped_) error_ = std::move(message);
  stopped_ = true;
}

void CsvReader::OnField(void* data, std::size_t len, void* self) {
  auto& r = *static_cast<CsvReader*>(self);
  const std::string_view text(static_cast<const char*>(data), data ? len : 0);
  if (!r.AddField(text)) return;
  for (char c : text)
    if (c == '\n') ++r.line_;  // a line end inside quotes, counted for the next row
}

bool CsvReader::AddField(std::string_view text) {
  atRowStart_ = false;
  if (stopped_) return false;
  if (!rowStarted_) {
    rowStarted_ = true;
    row_.line = line_;
    row_.fields.clear();
  }
  if (row_.fields.size() >= kMaxFields) {
    Fail("Zeile " + std::to_string(row_.line) + ": mehr als " + std::to_string(kMaxFields) + " Felder");
    return false;
  }
  row_.fields.emplace_back(text);
  return true;
}

void CsvReader::OnRowEnd(int terminator, void* self) {
  auto& r = *static_cast<CsvReader*>(self);
  r.atRowStart_ = true;
  if (r.stopped_) return;
  if (r.rowStarted_) {
    r.rowStarted_ = false;
    if (!r.onRow_(r.row_)) r.stopped_ = true;
  }
  if (terminator == '\n') ++r.line_;
}

// A whole line without quotes, split as libcsv splits it: blanks before a field and
// after its text are dropped, a line of blanks is a line end without fields, and a
// separator before the line end leaves an empty last field. Returns the bytes used:
// 0 when the line has a quote or no end within bytes, or is too long; libcsv reads it.
std::size_t CsvReader::SplitLine(std::string_view bytes) {
  constexpr std::size_t kMaxSplit = 64;  // fields; a longer line goes to libcsv
  std::array<std::size_t, kMaxSplit> ends;  // where each field but the last ends
  std::size_t count = 0, i = 0;
  const std::size_t limit = std::min(bytes.size(), kMaxFieldBytes);
  const char* const b = bytes.data();
  while (true) {
    while (i < limit && !special_[static_cast<unsigned char>(b[i])]) ++i;
    if (i == limit || b[i] == '"') return 0;
    if (b[i] != separator_) break;  // the line end
    if (count == kMaxSplit) return 0;
    ends[count++] = i++;
  }
  const char terminator = bytes[i];
  std::size_t begin = 0;
  for (std::size_t f = 0; f <= count; ++f) {
    std::size_t end = f < count ? ends[f] : i;
    while (begin < end && IsBlank(static_cast<unsigned char>(bytes[begin]))) ++begin;
    while (end > begin && IsBlank(static_cast<unsigned char>(bytes[end - 1]))) --end;
    if (count == 0 && begin == end) break;  // a line of blanks: no field
    AddField(std::string_view(bytes.data() + begin, end - begin));
    begin = (f < count ? ends[f] : i) + 1;
  }
  OnRowEnd(static_cast<unsigned char>(terminator), this);
  return i + 1;
}

bool CsvReader::Feed(std::string_view bytes) {
  if (stopped_) return false;
  std::size_t pos = 0;
  while (pos < bytes.size() && !stopped_) {
    if (atRowStart_) {
      if (const std::size_t used = SplitLine(bytes.substr(pos))) {
        pos += used;
        continue;
      }
    }
    // libcsv reads the rest of a row it holds, a quoted line, a line too long or a piece
    // of a line; it is handed the line with its end, so that it is done at a row's end
    // unless a quoted field goes on.
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    const std::string_view part = bytes.substr(pos, end < bytes.size() ? end + 1 - pos : std::string_view::npos);
    atRowStart_ = false;  // until libcsv ends a row
    const std::size_t used = csv_parse(&parser_->p, part.data(), part.size(), OnField, OnRowEnd, this);
    if (used != part.size() && !stopped_) {
      const int err = csv_error(&parser_->p);
      if (err == CSV_ENOMEM || err == CSV_ETOOBIG)
        Fail("Zeile " + std::to_string(line_) + ": Feld länger als " + std::to_string(kMaxFieldBytes / 1024) + " KiB");
      else
        Fail("Zeile " + std::to_string(line_) + ": " + csv_strerror(err));
    }
    pos += part.size();
  }
  return !stopped_;
}

bool CsvReader::Finish() {
  if (stopped_) return false;
  csv_fini(&parser_->p, OnField, OnRowEnd, this);
  return !stopped_;
}

std::string ReadCsvRows(std::string_view bytes, char separator, const RowHandler& onRow) {
  CsvReader reader(separator, onRow);
  // In pieces, so that a handler that has seen enough rows ends the reading early.
  constexpr std::size_t kPiece = 4096;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kPiece)
    if (!reader.Feed(bytes.substr(pos, kPiece))) return reader.error();
  reader.Finish();
  return reader.error();
}

}  // namespace kurvan::csv
