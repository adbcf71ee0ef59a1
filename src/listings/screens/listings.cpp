#include "listings/screens/listings.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/services/config.h"
#include "app/services/filefailures.h"
#include "app/services/messages.h"
#include "app/services/statusline.h"
#include "app/services/stockpicker.h"
#include "calendar/screens/datedialog.h"
#include "listings/periodprices.h"
#include "listings/stocksday.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/timer.h"
#include "store/exchange_state.h"
#include "store/record_cache.h"
#include "tui/filepicker.h"
#include "tui/helpcontext.h"
#include "tui/menus.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::listings {

using namespace platform::literals;
namespace dos = platform::dos;

namespace {

constexpr tui::MenuFrame kDoubleFrame = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};
enum OutputUnit : std::int32_t { kBackedOut = 0, kScreen = 1, kPrinter = 2, kFile = 3 };

// Sets the help topic for as long as it lives.
class HelpTopic {
 public:
  explicit HelpTopic(std::uint16_t topic) : saved_(tui::HelpContext) { tui::HelpContext = topic; }
  ~HelpTopic() { tui::HelpContext = saved_; }
  HelpTopic(const HelpTopic&) = delete;
  HelpTopic& operator=(const HelpTopic&) = delete;

 private:
  std::uint16_t saved_;
};

// The screen text stream inside the current window: a line ends with carriage return
// and line feed there; a form feed is a character like any other. The terminal shows
// the running listing once a timer tick, as a display shows video memory, and the
// lines go by at a pace a person can hold and stop with a key.
class ScreenListing : public ListingStream {
 public:
  int Write(std::string_view text) override {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n') continue;
      tui::TextOut(text.substr(start, i - start));
      tui::TextOut("\r\n");
      start = i + 1;
    }
    tui::TextOut(text.substr(start));
    tui::DelayMs(kPaceMs);
    if (const std::uint32_t tick = platform::BiosTickCount(); tick != shownAt_) {
      shownAt_ = tick;
      platform::FlushScreen();
    }
    return dos::kOk;
  }
  int Close() override { return dos::kOk; }

 private:
  static constexpr unsigned kPaceMs = 10;  // a year of one stock in about 2.5 seconds
  std::uint32_t shownAt_ = platform::BiosTickCount();
};

OutputUnit ChooseOutputUnit() {
  tui::MenuTree* tree = tui::NewMenuTree(tui::MenuKeySet{}, nullptr);
  if (!tree) return kBackedOut;
  tui::BeginMenuBox(31, 7, 23, tui::MenuList, kDoubleFrame, app::SelectionMenuColours(), "Ausgabeeinheit");
  tui::AddMenuEntry("Bildschirm", 1, 1, kScreen, "Ausgabe auf dem Bildschirm, anhalten mit einer Taste.");
  tui::AddMenuEntry("Drucker (LPT1)", 2, 1, kPrinter, "Ausgabe auf dem Drucker LPT1.");
  tui::AddMenuEntry("Datenträger (Datei)"_cp, 3, 4, kFile, "Ausgabe auf eine noch nicht vorhandene Datei.");
  tui::EndMenuBox();
  tui::FinishMenuTree(tree);
  tui::MenuKey key = 0;
  std::int32_t code = tui::MenuError ? kBackedOut : tui::RunMenu(tree, key);
  tui::CloseMenu(tree, true);
  if (key == tui::MenuKeyEsc) code = kBackedOut;
  tui::FreeMenuTree(tree);
  return static_cast<OutputUnit>(code);
}

// A printer listing begins with an empty line: the printer must take it. Retrying in
// the critical-error box tries again; giving up says so and lists nothing.
std::unique_ptr<ListingStream> OpenPrinter() {
  auto printer = std::make_unique<PrinterListing>();
  if (printer->Write("\n") == dos::kOk) return printer;
  app::ShowMessage(6);
  return nullptr;
}

// A new file chosen in the file picker (its directory becomes the exchange path),
// "KURVAN.LST" when none was chosen. A file that cannot be made is reported.
std::unique_ptr<ListingStream> OpenFile() {
  std::string name = "*.LST";
  {
    HelpTopic picker(11);
    if (!tui::FilePicker(store::Exchange.path, name, "Ausgabe", 23, 6, false)) name = "KURVAN.LST";
  }
  for (;;) {
    auto file = std::make_unique<ListingFile>(store::Exchange.path + name);
    if (file->result() == dos::kOk) return file;
    if (!app::ReportFileFailure(file->result(), app::FileUse::Writing)) return nullptr;
  }
}

// What a listing's output says when it could not take everything: the printer is not
// ready, or the file's message names why it could not be written.
void ReportFailedOutput(bool printer, int dosResult) {
  if (printer)
    app::ShowMessage(6);
  else
    app::ReportFileFailure(dosResult, app::FileUse::Writing);
}

// After every line: Esc stops the listing, any other key holds it until the next key.
// A look that found no key answers for the rest of the coarse clock's millisecond, as
// the keyboard itself would: a listing of millions of lines would otherwise spend a
// good part of its time asking, and nobody types faster. Even the clock is not asked
// for the first half of as many looks as the last quiet time took: lines to a file
// come thousands a millisecond, lines on the screen one at a time.
class KeyCheck {
 public:
  bool StopRequested() {
    ++looks_;
    if (unasked_ > 0) {
      --unasked_;
      return false;
    }
    if (platform::CoarseClockNs() < quietUntilNs_) return false;
    if (!tui::KeyWaiting()) {
      quietUntilNs_ = platform::CoarseClockNs() + 1'000'000;
      unasked_ = looks_ / 2;
      looks_ = 0;
      return false;
    }
    looks_ = 0;
    if (tui::ReadKeyChar() == 27) return true;
    tui::ReadKeyCode();
    return false;
  }

 private:
  long long quietUntilNs_ = 0;
  long looks_ = 0;    // since the keyboard was last asked
  long unasked_ = 0;  // looks still answered without the clock
};

// Everything a running listing needs besides its lines: output, window or notice, page
// and line count.
class ListingRun {
 public:
  ListingRun(std::unique_ptr<ListingStream> stream, bool screen, std::string_view notice)
      : stream_(std::move(stream)), screen_(screen), topic_(14) {
    app::DrawStatusLine("Aktie drucken");
    if (screen_) {
      if (tui::NewTextWindow(window_, 2, 3, 79, 23, true, true, false, app::Config[19], app::Config[20],
                             app::Config[21], " Drucken "))
        shown_ = tui::ShowWindow(window_);
    } else {
      app::ShowNotice(notice);
    }
    tui::CurrentAttr = app::Config[12];
  }
  ListingRun(const ListingRun&) = delete;
  ListingRun& operator=(const ListingRun&) = delete;

  // Writes one line (with the page header it needs first); false when the listing
  // ends here: the output failed or the user stopped it.
  bool Line(std::string_view line) {
    if (lines_ % LinesPerPage == 0) WriteListingHeader(*stream_, page_);
    const int rc = stream_->Write(line);
    ++lines_;
    if (rc != dos::kOk) return false;
    return !keys_.StopRequested();
  }
  // The same for the lines of items next .. end - 1 that write(char*, item) puts straight
  // into the file's output block (room for kMaxLineUtf8 bytes), returning their end.
  // They go a run at a time, up to the end of the page: the block is asked for room and
  // takes the run once, each line still followed by the key check. next moves on past
  // the lines written.
  template <class WriteLine>
  bool FileLines(ListingFile& file, int& next, int end, WriteLine write) {
    if (lines_ % LinesPerPage == 0) FileHeader(file);
    const int run = static_cast<int>(std::min<long>(end - next, LinesPerPage - lines_ % LinesPerPage));
    char* p = file.Room(static_cast<std::size_t>(run) * kMaxLineUtf8);
    if (!p) return false;
    bool going = true;
    for (int k = 0; going && k < run; ++k) {
      p = write(p, next++);
      going = !keys_.StopRequested();
    }
    lines_ += run;
    return file.Commit(p) == dos::kOk && going;
  }
  ListingStream& stream() { return *stream_; }

  // The page header in UTF-8 for a file, put together from its parts converted once:
  // a listing of all stocks writes tens of thousands of pages.
  void FileHeader(ListingFile& file) {
    if (headerAfter_.empty()) {
      const ListingHeaderParts parts = ListingHeaderAround(store::Exchange.fileName);
      headerBefore_ = "\f";
      platform::AppendCp437TextAsUtf8(headerBefore_, parts.beforeNumber);
      platform::AppendCp437TextAsUtf8(headerAfter_, parts.afterNumber);
    }
    header_.assign(headerBefore_, page_ > 1 ? 0 : 1);
    AppendPageNumber(header_, page_++);
    header_ += headerAfter_;
    if (char* room = file.Room(header_.size())) file.Commit(room + header_.copy(room, header_.size()));
  }

  // The end: on the screen the listing stays until a key; the output is completed and
  // a failure reported.
  void Finish() {
    if (screen_) {
      tui::ReadKeyCode();
      if (shown_) tui::HideWindow();
      if (window_) tui::FreeWindow(window_);
    } else {
      app::ShowNotice("");
    }
    const bool printer = dynamic_cast<PrinterListing*>(stream_.get()) != nullptr;
    if (const int rc = stream_->Close(); rc != dos::kOk) ReportFailedOutput(printer, rc);
  }

 private:
  std::unique_ptr<ListingStream> stream_;
  bool screen_;
  HelpTopic topic_;
  tui::TextWindow* window_ = nullptr;
  bool shown_ = false;
  int page_ = 1;
  long lines_ = 0;
  std::string headerBefore_, headerAfter_, header_;  // UTF-8: FileHeader's parts and header
  KeyCheck keys_;
};

// The two date dialogs of the period; the period starts at the current date.
void AskPeriod() {
  if (ListingPeriod.first.day == 0) ListingPeriod.first = ListingPeriod.last = calendar::CurrentDate;
  calendar::EnterDate(ListingPeriod.first,
                      " Bitte geben Sie das Datum ein, von dem an\r\n"
                      " Sie den Kurs der Aktie drucken möchten."_cp,
                      "Bitte geben Sie den e r s t e n Tag ein");
  calendar::EnterDate(ListingPeriod.last,
                      " Bitte geben Sie das Datum ein, bis zu dem\r\n"
                      " Sie den Kurs der Aktie drucken möchten."_cp,
                      "Bitte geben Sie den l e t z t e n Tag ein");
}

}  // namespace

bool OpenListingOutput(std::unique_ptr<ListingStream>& stream, bool& screen) {
  HelpTopic topic(13);
  screen = false;
  stream.reset();
  switch (ChooseOutputUnit()) {
    case kScreen:
      stream = std::make_unique<ScreenListing>();
      screen = true;
      break;
    case kPrinter:
      stream = OpenPrinter();
      break;
    case kFile:
      stream = OpenFile();
      break;
    default:
      break;
  }
  return stream != nullptr;
}

void ListOneStock() {
  HelpTopic topic(9);
  store::ExchangeState& x = store::Exchange;
  app::DrawStatusLine("Name eingeben");
  int picked = x.currentStock;
  if (!app::PickStock(picked)) {
    tui::ErrorBeep();
    return;
  }
  x.currentStock = static_cast<std::int16_t>(picked);
  store::ReadStock(x.record, picked);
  AskPeriod();
  std::unique_ptr<ListingStream> stream;
  bool screen = false;
  if (!OpenListingOutput(stream, screen)) return;
  ListingRun run(std::move(stream), screen, "Bitte warten...");
  std::string line;
  for (const DayMonth d : ListingDays(ListingPeriod.first, ListingPeriod.last)) {
    line = ListingLine(x.record, d);
    if (!run.Line(line)) break;
  }
  run.Finish();
}

void ListAllStocks() {
  HelpTopic topic(9);
  store::ExchangeState& x = store::Exchange;
  app::DrawStatusLine("Aktie suchen");
  AskPeriod();
  std::unique_ptr<ListingStream> stream;
  bool screen = false;
  if (!OpenListingOutput(stream, screen)) return;
  {
    ListingRun run(std::move(stream), screen, "Bitte warten.");
    const std::vector<DayMonth> days = ListingDays(ListingPeriod.first, ListingPeriod.last);
    const int stocks = x.lastStock + 1;
    // The exchange is read once; what the lines need of it is held until the listing ends.
    const PeriodPrices prices(stocks, days);
    StocksDay day(prices);
    // A file takes the lines in UTF-8 straight into its output block.
    auto* file = dynamic_cast<ListingFile*>(&run.stream());
    std::string line;
    bool going = stocks > 0;
    for (std::size_t j = 0; going && j < days.size(); ++j) {
      day.Start(days[j]);
      for (int n = 0; going && n < stocks;) {
        if (file) {
          going = run.FileLines(*file, n, stocks, [&](char* out, int stock) { return day.WriteLineUtf8(out, stock); });
        } else {
          line.clear();
          day.AppendLine(line, n++);
          going = run.Line(line);
        }
      }
    }
    run.Finish();
  }
  // An exchange without stocks has no stock 0 to read.
  if (x.lastStock >= 0) {
    x.currentStock = 0;
    store::ReadStock(x.record, 0);
  }
}

}  // namespace kurvan::listings
