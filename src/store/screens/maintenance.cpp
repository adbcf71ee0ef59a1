#include "store/screens/maintenance.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/services/config.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "app/services/stockpicker.h"
#include "calendar/calendar.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/screens/exchanges.h"
#include "store/nameindex.h"
#include "store/screens/indexnotices.h"
#include "store/record_cache.h"
#include "store/record_copy.h"
#include "tui/entry.h"
#include "tui/helpcontext.h"
#include "tui/picklist.h"
#include "tui/scopedvalue.h"
#include "tui/screen.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::store {

using namespace platform::literals;
namespace dos = platform::dos;

namespace {

// Every maintenance command runs under this help topic.
constexpr std::uint16_t kMaintenanceTopic = 99;

const tui::MenuKeySet& YesNoReturn() {
  static const tui::MenuKeySet keys = tui::MakeMenuKeySet({'J', 'N', 13});
  return keys;
}

// Deleting, sorting and the new year need room for a whole copy.
bool RoomForCopy() {
  if (RoomInRecords() >= Exchange.lastStock) return true;
  app::ShowMessage(4);
  return false;
}

std::string CopyPathName() { return Exchange.path + CopyFileName(); }

// Puts the finished copy in the place of the exchange file in one step, then rebuilds
// the name index from the names of the copy's records (in file order) and opens the
// exchange again (stock 0 current). When the rename fails the copy is removed, the
// exchange file opens as it was and its index is read from it. Returns the result of
// the rename.
int ReplaceExchangeFile(const std::string& copyPathName, const std::vector<std::string>& names) {
  CloseExchange(Exchange.loaded);
  const int rc = dos::Rename(copyPathName, Exchange.path + Exchange.fileName, true);
  if (rc != dos::kOk) dos::Delete(copyPathName);
  IndexClear();
  if (rc == dos::kOk)
    IndexBuild(names);
  else
    IndexBuild();
  OpenExchange();
  return rc;
}

// The dialog " Name ändern " edits name until the user accepts one that is not empty
// and that no other stock of the index carries (a clash beeps and asks again). With
// insist, Esc and the unchanged name ask again too; without, Esc gives false and the
// unchanged name is taken as it is.
bool EditStockName(tui::ScopedWindow& window, std::string& name, bool insist) {
  const std::string original = name;
  for (;;) {
    window.Show();
    bool escaped = false;
    tui::EditLine("Aktienname: ", 13, 22, static_cast<int>(kNameMax), app::Config[16], app::Config[17],
                  app::Config[18], escaped, name);
    window.Hide();
    if (escaped) {
      name = original;
      if (!insist) return false;
      continue;
    }
    if (name == original) {
      if (insist) continue;
      return true;
    }
    if (name.empty() || IndexLookup(name) >= 0) {
      tui::ErrorBeep();
      name = original;
      continue;
    }
    return true;
  }
}

}  // namespace

std::string CopyFileName() { return ExchangeNameOf(Exchange.fileName) + ".SIC"; }

void DeleteStocks() {
  ExchangeState& x = Exchange;
  if (!RoomForCopy()) return;
  const tui::HelpContextScope topic(kMaintenanceTopic);
  tui::ScopedWindow window(20, 12, 60, 14, true, true, false, app::Config[22], app::Config[23], app::Config[24],
                          " Löschen "_cp);
  app::DrawStatusLine("Aktie löschen"_cp);
  // The stocks marked deleted, with their names, to give them back when the copy fails.
  std::vector<std::pair<int, std::string>> deleted;
  int picked = 0;
  while (app::PickStock(picked)) {
    x.currentStock = static_cast<std::int16_t>(picked);
    ReadStock(x.record, picked);
    window.Show();
    std::uint8_t answer = 0;
    tui::AskChoice("Wirklich löschen (J/N) ? "_cp, 13, 32, app::Config[22], YesNoReturn(), answer);
    window.Hide();
    if (answer != 'J') continue;
    ReadStock(x.record, picked);
    app::DrawStatusLine("Aktie löschen"_cp);
    IndexRemove();
    deleted.emplace_back(picked, x.record.Name());
    x.record.SetName("");
    WriteStock(x.record, picked);
  }
  if (deleted.empty()) return;

  app::DrawStatusLine("Aktien in Börse löschen"_cp);
  app::ShowNotice("Bitte warten");
  RecordCopy copy(CopyPathName());
  std::vector<std::string> names;  // of the copy's records, for its index
  ForEachStock(x.lastStock + 1, [&](int, const std::uint8_t* bytes) {
    if (bytes[0] == 0) return;  // no name: deleted
    copy.AddBytes(bytes, 1);
    names.push_back(RecordName(bytes));
  });
  const int rc = copy.Finish();
  StockRecord rec;
  // The exchange file keeps its names until the copy has taken its place: a failed
  // rename then leaves it whole.
  for (const auto& [index, name] : deleted) {
    ReadStock(rec, index);
    rec.SetName(name);
    WriteStock(rec, index);
    if (rc != dos::kOk) IndexInsert(rec, index);
  }
  int failure = rc;
  if (rc != dos::kOk) {
    copy.Discard();
    ReadStock(x.record, x.currentStock);
  } else {
    failure = ReplaceExchangeFile(copy.pathName(), names);
  }
  app::ShowNotice("");
  if (failure != dos::kOk) ReportWriteFailure(failure);
}

void SortStocks() {
  ExchangeState& x = Exchange;
  if (!RoomForCopy()) return;
  const tui::HelpContextScope topic(kMaintenanceTopic);
  app::DrawStatusLine("Aktien werden sortiert");
  app::ShowNotice("Bitte warten");
  app::BuildSortedStockList();
  RecordCopy copy(CopyPathName());
  const std::size_t stocks = x.lastStock >= 0 ? static_cast<std::size_t>(x.lastStock) + 1 : 0;
  // The place of every stock in the sorted file: the stocks of the sorted list, then
  // those the index does not list (a name carried by another stock too), in file order.
  constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
  std::vector<std::size_t> place(stocks, kNoPlace);
  std::size_t next = 0;
  for (const IndexNode* node : app::SortedStockList) {
    const int i = node->stockIndex;
    if (i < 0 || static_cast<std::size_t>(i) >= stocks || place[static_cast<std::size_t>(i)] != kNoPlace) continue;
    place[static_cast<std::size_t>(i)] = next++;
  }
  for (std::size_t& p : place)
    if (p == kNoPlace) p = next++;
  // The records are read front to back, each put at its place in the new file's image
  // (every byte of it is written, so it is not cleared first).
  auto image = std::make_unique_for_overwrite<std::uint8_t[]>(stocks * kRecordSize);
  std::vector<std::string> names(stocks);  // of the new file's records, for its index
  ForEachStock(static_cast<int>(stocks), [&](int n, const std::uint8_t* bytes) {
    const std::size_t to = place[static_cast<std::size_t>(n)];
    std::memcpy(image.get() + to * kRecordSize, bytes, kRecordSize);
    names[to] = RecordName(bytes);
  });
  copy.AddBytes(image.get(), stocks);
  image.reset();
  int rc = copy.Finish();
  if (rc != dos::kOk) {
    copy.Discard();
  } else {
    x.indexChanged = true;
    rc = ReplaceExchangeFile(copy.pathName(), names);
  }
  app::ShowNotice("");
  if (rc != dos::kOk) ReportWriteFailure(rc);
}

void NewYear() {
  ExchangeState& x = Exchange;
  if (!RoomForCopy()) return;
  const tui::HelpContextScope topic(kMaintenanceTopic);
  tui::ScopedWindow window(24, 17, 56, 19, true, true, false, app::Config[19], app::Config[20], app::Config[21],
                          " Neues Jahr ");
  window.Show();
  std::string yearText = tui::FormatPicture("@@@@", YearOfFileName(x.fileName, calendar::CurrentYear));
  bool escaped = false;
  {
    const tui::ScopedValue overwrite(tui::FieldOptions.insertAtStart, false);
    tui::EditLine("Jahr: ", 18, 35, 4, app::Config[16], app::Config[17], app::Config[18], escaped, yearText);
  }
  if (escaped) return;

  int year = 0;
  for (char c : yearText) {
    if (c < '0' || c > '9') break;
    year = year * 10 + (c - '0');
  }
  calendar::ResetYear(x.record, year);
  app::DrawStatusLine("Neues Jahr erzeugen");
  const std::string yearChars = yearText.size() == 4 ? yearText.substr(1, 3) : yearText;
  const std::string newPathName = x.path + ExchangeNameOf(x.fileName) + "." + yearChars;
  if (yearChars.empty() || yearChars.find(tui::kPathSeparator) != std::string::npos) {
    // Only characters of a file name may name the year's file.
    app::ShowMessage(11);
  } else if (dos::Exists(newPathName)) {
    app::ShowMessage(9);
  } else {
    app::ShowNotice("Bitte warten");
    RecordCopy copy(CopyPathName());
    StockRecord source;
    for (int i = 0; i <= x.lastStock; ++i) {
      ReadStock(source, i);
      x.record.nameLength = source.nameLength;
      x.record.nameChars = source.nameChars;
      x.record.kind = source.kind;
      copy.Add(x.record);
    }
    int rc = copy.Finish();
    // Put in place only when whole, and never over a file of that year.
    if (rc == dos::kOk) rc = dos::Rename(copy.pathName(), newPathName, false);
    if (rc != dos::kOk) copy.Discard();
    app::ShowNotice("");
    if (rc != dos::kOk) ReportWriteFailure(rc);
  }
  calendar::ResetYear(x.record, calendar::CurrentYear);
  ReadStock(x.record, x.currentStock);
}

void MergeExchange() {
  ExchangeState& x = Exchange;
  const tui::HelpContextScope topic(kMaintenanceTopic);
  std::string otherPath = x.path;
  std::string otherName;
  const int r = SelectExchange(otherPath, otherName, false);
  // The picker may name a file of another year; the loaded exchange keeps its own.
  calendar::CurrentYear = YearOfFileName(x.fileName, calendar::CurrentYear);
  if (r != 0 || otherName == x.fileName) {
    app::ShowMessage(10);
    return;
  }
  app::DrawStatusLine("Börsen zusammenführen"_cp);
  app::ShowNotice("Bitte warten");
  ExchangeFile other;
  std::int32_t n = 0;
  if (OpenExchangeFile(other, otherPath + otherName) != dos::kOk || ExchangeRecordCount(other, n) != dos::kOk) {
    app::ShowNotice("");
    app::ShowMessage(10);
    return;
  }
  // Room on the disk, and stock indices up to 10000 only.
  if (RoomInRecords() < n - 1 || x.lastStock + static_cast<std::int64_t>(n) > kMaxStockIndex) {
    app::ShowMessage(4);
    CloseExchangeFile(other);
    app::ShowNotice("");
    return;
  }
  tui::ScopedWindow window(20, 12, 60, 14, true, true, false, app::Config[19], app::Config[20], app::Config[21],
                          " Name ändern "_cp);
  x.currentStock = x.lastStock;
  StockRecord rec;
  for (std::int32_t i = 0; i < n; ++i) {
    ++x.currentStock;
    dos::CheckResult(ReadExchangeRecord(other, i, rec));
    if (IndexInsert(rec, x.currentStock) && IndexLookup(rec.Name()) >= 0) {
      app::DrawStatusLine("Aktiename ändern"_cp);
      std::string name = rec.Name();
      EditStockName(window, name, true);
      rec.SetName(name);
      IndexInsert(rec, x.currentStock);
      IndexSave(x.path, x.fileName);
    }
    WriteStock(rec, x.currentStock);
  }
  x.lastStock = static_cast<std::int16_t>(x.lastStock + n);
  CloseExchangeFile(other);
  ReadStock(x.record, x.currentStock);
  app::ShowNotice("");
}

void RenameStock() {
  ExchangeState& x = Exchange;
  const tui::HelpContextScope topic(kMaintenanceTopic);
  tui::ScopedWindow window(20, 12, 60, 14, true, true, false, app::Config[19], app::Config[20], app::Config[21],
                          " Name ändern "_cp);
  app::DrawStatusLine("Aktiename ändern"_cp);
  int picked = 0;
  while (app::PickStock(picked)) {
    x.currentStock = static_cast<std::int16_t>(picked);
    ReadStock(x.record, picked);
    app::DrawStatusLine("Aktiename ändern"_cp);
    // The stock keeps its index entry until its new name is accepted: a program ended
    // inside the field (hang-up, termination) saves an index that still names it.
    std::string name = x.record.Name();
    if (EditStockName(window, name, false)) {
      IndexRemove();
      x.record.SetName(name);
      WriteStock(x.record, x.currentStock);
      IndexInsert(x.record, x.currentStock);
    }
  }
}

}  // namespace kurvan::store
