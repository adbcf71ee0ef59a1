#include "store/screens/exchanges.h"

#include <algorithm>
#include <bitset>
#include <limits>

#include "app/services/config.h"
#include "app/services/filefailures.h"
#include "app/services/messages.h"
#include "calendar/calendar.h"
#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "store/screens/addstocks.h"
#include "store/exchange_file.h"
#include "store/exchange_state.h"
#include "store/nameindex.h"
#include "store/screens/indexnotices.h"
#include "store/screens/maintenance.h"
#include "store/record_cache.h"
#include "tui/entry.h"
#include "tui/filepicker.h"
#include "tui/helpcontext.h"
#include "tui/scopedvalue.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::store {

using namespace platform::literals;
namespace dos = platform::dos;

namespace {

// The year dialog " Börsenjahr ": edits yearText in overwrite mode. True after Esc.
bool AskYear(std::string& yearText) {
  tui::ScopedWindow window(31, 9, 50, 13, true, true, false, app::Config[19], app::Config[20], app::Config[21],
                           " Börsenjahr "_cp);
  window.Show();
  const tui::ScopedValue overwrite(tui::FieldOptions.insertAtStart, false);
  bool escaped = false;
  tui::EditLine("Jahr: ", 11, 35, 4, app::Config[16], app::Config[17], app::Config[18], escaped, yearText);
  return escaped;
}

// Number of records of an exchange file, or -1 when it cannot be opened.
std::int32_t RecordCountOf(const std::string& pathName) {
  ExchangeFile f;
  if (OpenExchangeFile(f, pathName) != dos::kOk) return -1;
  std::int32_t count = -1;
  if (ExchangeRecordCount(f, count) != dos::kOk) count = -1;
  CloseExchangeFile(f);
  return count;
}

// Saves the name index of the exchange loaded so far when another exchange takes its
// place (the same exchange reloaded reads its index file again instead).
void SaveOldIndex(const std::string& oldPath, const std::string& oldName) {
  if (oldName.size() > 1 && (Exchange.fileName != oldName || Exchange.path != oldPath)) IndexSave(oldPath, oldName);
}

void PutBack(const std::string& oldPath, const std::string& oldName) {
  Exchange.path = oldPath;
  Exchange.fileName = oldName;
  calendar::CurrentYear = YearOfFileName(oldName, calendar::CurrentYear);
}

}  // namespace

DiskFreeSource DiskFreeOf = &dos::DiskFree;

std::int64_t RoomInRecords() {
  const std::int64_t free = DiskFreeOf(Exchange.path);
  if (free < 0) return -1;
  return free / static_cast<std::int64_t>(kRecordSize) - 5;
}

bool ReportWriteFailure(int dosResult) { return app::ReportFileFailure(dosResult, app::FileUse::Writing); }

int SelectExchange(std::string& path, std::string& fileName, bool askYear) {
  const tui::HelpContextScope topic(15);
  std::string yearText = tui::FormatPicture("@@@@", YearOfFileName(fileName, calendar::CurrentYear));
  fileName = fileName.empty() ? std::string("*") : ExchangeNameOf(fileName);
  const bool escaped = askYear && AskYear(yearText);

  int result = 0;
  if (yearText < "1900" || yearText > "2899") {
    result = kSelectBadYear;
  } else {
    fileName += "." + (yearText.size() > 3 ? yearText.substr(1, 3) : yearText);
    if (escaped) {
      result = kSelectCancelled;
    } else {
      tui::HelpContext = 11;
      if (!tui::FilePicker(path, fileName, "Börse"_cp, 23, 6, false) || fileName.empty()) {
        result = kSelectCancelled;
      } else {
        ExchangeFile probe;
        result = OpenExchangeFile(probe, path + fileName);
        if (result == dos::kOk) CloseExchangeFile(probe);
        const std::size_t dot = fileName.find('.');
        const std::string after = dot == std::string::npos ? std::string() : fileName.substr(dot + 1, 14);
        if (after < "000" || after > "999")
          result = kSelectNotExchange;
        else
          calendar::CurrentYear = YearOfFileName(fileName, calendar::CurrentYear);
      }
    }
  }
  // File names are the program's own, in upper case; the directory keeps its spelling,
  // since here two directories may differ only in case.
  fileName = tui::UpperString(fileName);
  return result;
}

void OpenExchange() {
  ExchangeState& x = Exchange;
  x.record.SetName("");
  x.record.kind = 1;
  dos::CheckResult(OpenExchangeFile(x.file, x.path + x.fileName));
  std::int32_t count = 0;
  dos::CheckResult(ExchangeRecordCount(x.file, count));
  // The cache reaches stock indices up to 10000 only; records beyond are never touched.
  count = std::min<std::int32_t>(count, kMaxStockIndex + 1);
  x.currentStock = 0;
  x.lastStock = static_cast<std::int16_t>(count - 1);
  if (count == 0) {
    CloseExchangeFile(x.file);
    x.fileName.clear();
    x.currentStock = -1;
    app::ShowMessage(5);
    return;
  }
  calendar::ResetYear(x.record, calendar::CurrentYear);
  x.loaded = true;
  ReadStock(x.record, 0);
  // A copy left by a maintenance command that died before it was put in place is of
  // no use: only one instance runs, so no command is writing it now. Beside an exchange
  // that may not be written nothing is removed either.
  if (const std::string copy = x.path + CopyFileName(); !x.file.readOnly && dos::Exists(copy)) dos::Delete(copy);
}

bool MayChangeExchange() {
  ExchangeState& x = Exchange;
  while (x.ReadOnly()) {
    if (!app::AskWriteProtected()) return false;
    // The user removed the protection: from now on the file is written as any other.
    ExchangeFile writable;
    if (dos::MayWrite(x.path + x.fileName) && OpenExchangeFile(writable, x.path + x.fileName) == dos::kOk &&
        !writable.readOnly)
      x.file = std::move(writable);
  }
  return true;
}

void LoadExchangeCommand() {
  const std::string oldPath = Exchange.path;
  const std::string oldName = Exchange.fileName;
  int r = SelectExchange(Exchange.path, Exchange.fileName, true);
  // A file of more than 10001 records is no exchange this program wrote; taking it
  // would cut it short at the next rewrite.
  if (r == 0 && RecordCountOf(Exchange.path + Exchange.fileName) > kMaxStockIndex + 1) r = kSelectNotExchange;
  if (r != 0) {
    if (r > 0)
      app::ReportFileFailure(r, app::FileUse::Reading);
    else
      app::ShowMessage(r == kSelectBadYear ? 11 : 7);
    PutBack(oldPath, oldName);
    return;
  }
  CloseExchange(Exchange.loaded);
  SaveOldIndex(oldPath, oldName);
  IndexClear();
  IndexLoad();
  OpenExchange();
}

void CreateExchangeCommand() {
  const std::string oldPath = Exchange.path;
  const std::string oldName = Exchange.fileName;
  const int r = SelectExchange(Exchange.path, Exchange.fileName, true);
  if (r > 0 && Exchange.fileName.size() >= 2) {
    // Only a name that is really free is created (a file that exists but cannot be
    // opened is not emptied); and the new file must be creatable before the loaded
    // exchange is given up for it.
    const std::string target = Exchange.path + Exchange.fileName;
    if (dos::Exists(target)) {
      app::ShowMessage(2);
      PutBack(oldPath, oldName);
      return;
    }
    ExchangeFile probe;
    int rc = CreateExchangeFile(probe, target);
    while (rc != dos::kOk && ReportWriteFailure(rc)) rc = CreateExchangeFile(probe, target);
    if (rc != dos::kOk) {
      PutBack(oldPath, oldName);
      return;
    }
    CloseExchangeFile(probe);
    CloseExchange(Exchange.loaded);
    SaveOldIndex(oldPath, oldName);
    IndexClear();
    AddStocks(true);
    return;
  }
  if (r <= 0) app::ShowMessage(2);
  PutBack(oldPath, oldName);
}

void DeleteExchangeCommand() {
  CloseExchange(Exchange.loaded);
  // A file that cannot be deleted (an index file that was never written) is passed over.
  dos::Delete(Exchange.path + Exchange.fileName);
  dos::Delete(Exchange.path + IndexFileName(Exchange.fileName));
  Exchange.fileName.clear();
  IndexClear();
  calendar::ResetWorkingState();
}

}  // namespace kurvan::store
