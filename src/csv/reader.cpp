#include "csv/reader.h"

#include <csv.h>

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

}  // namespace

struct CsvReader::Parser {
  csv_parser p{};
};

CsvReader::CsvReader(char separator, RowHandler onRow) : parser_(std::make_unique<Parser>()), onRow_(std::move(onRow)) {
  // Every line end is reported, so that lines can be counted; empty rows are dropped.
  if (csv_init(&parser_->p, CSV_REPALL_NL) != 0) {
    Fail("kein Speicher für den CSV-Leser");
    return;
  }
  // Blanks and tabs around a field are dropped (libcsv's own test, which comes after the
  // one for the separator, so a tab that separates stays one).
  csv_set_delim(&parser_->p, static_cast<unsigned char>(separator));
  csv_set_realloc_func(&parser_->p, BoundedRealloc);
}

CsvReader::~CsvReader() { csv_free(&parser_->p); }

void CsvReader::Fail(std::string message) {
  if (!stopped_) error_ = std::move(message);
  stopped_ = true;
}

void CsvReader::OnField(void* data, std::size_t len, void* self) {
  auto& r = *static_cast<CsvReader*>(self);
  if (r.stopped_) return;
  if (!r.rowStarted_) {
    r.rowStarted_ = true;
    r.row_.line = r.line_;
    r.row_.fields.clear();
  }
  if (r.row_.fields.size() >= kMaxFields) {
    r.Fail("Zeile " + std::to_string(r.row_.line) + ": mehr als " + std::to_string(kMaxFields) + " Felder");
    return;
  }
  std::string_view text(static_cast<const char*>(data), data ? len : 0);
  for (auto at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    ++r.line_;  // a line end inside quotes
  r.row_.fields.emplace_back(text);
}

void CsvReader::OnRowEnd(int terminator, void* self) {
  auto& r = *static_cast<CsvReader*>(self);
  if (r.stopped_) return;
  if (r.rowStarted_) {
    r.rowStarted_ = false;
    if (!r.onRow_(r.row_)) r.stopped_ = true;
  }
  if (terminator == '\n') ++r.line_;
}

bool CsvReader::Feed(std::string_view bytes) {
  if (stopped_) return false;
  const std::size_t used = csv_parse(&parser_->p, bytes.data(), bytes.size(), OnField, OnRowEnd, this);
  if (used != bytes.size() && !stopped_) {
    const int err = csv_error(&parser_->p);
    if (err == CSV_ENOMEM || err == CSV_ETOOBIG)
      Fail("Zeile " + std::to_string(line_) + ": Feld länger als " + std::to_string(kMaxFieldBytes / 1024) + " KiB");
    else
      Fail("Zeile " + std::to_string(line_) + ": " + csv_strerror(err));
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
  if (reader.Feed(bytes)) reader.Finish();
  return reader.error();
}

}  // namespace kurvan::csv
