/*
 * Lets the user type prices into a stock record, day by day, inside one window. The two update
 * routines bring CurrentDate onto a trading day, settle the stock index and hand over to
 * RunInWindow, whose PriceUpdate loop draws, waits for a key and acts on it until Esc. Each redraw
 * refreshes PriceDates, from which the rows take their columns and the price field its suggestion.
 * Changed prices stay in the record buffer, marked in the exchange state, and go to the record
 * cache before another stock is loaded or the loop ends.
 */
#include "calendar/screens/priceupdate.h"

#include <string>

#include "app/services/config.h"
#include "app/services/statusline.h"
#include "app/services/stockpicker.h"
#include "calendar/screens/datedialog.h"
#include "platform/cp437.h"
#include "store/exchange_state.h"
#include "store/record_cache.h"
#include "tui/entry.h"
#include "tui/helpcontext.h"
#include "tui/screen.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::calendar {

using namespace platform::literals;

std::array<DayMonth, 3> PriceDates{};
std::uint8_t AutoAdvance = 1;

namespace {

constexpr std::uint16_t kOneStockTopic = 3, kAllStocksTopic = 4, kPriceFieldTopic = 5;
// The price field lies over the third price of the current stock's row (window row 7,
// column 50 of the window that starts at screen column 3, row 4).
constexpr int kFieldRow = 10, kFieldColumn = 52, kFieldWidth = 10;
// Tied to the field position above: 4 + 7 - 1 = 10 for the row and 3 + 50 - 1 = 52 for the column,
// so a change here must be made there too.
constexpr int kCurrentRow = 7;
constexpr double kLowestPrice = 0.01, kHighestPrice = 9999999.99;

const std::string& DatePrompt() {
  static const std::string prompt = " Bitte geben Sie das Datum ein, an dem\r\n"
                                    " Sie den Kurs der Aktie aktualisieren\r\n"
                                    " möchten."_cp.str();
  return prompt;
}

// "Mo  5.3 ": weekday, day in two places, month in as many as it needs, a blank.
std::string HeaderText(const DayMonth& date) {
  std::string day = std::to_string(date.day);
  if (day.size() < 2) day.insert(0, 1, ' ');
  // The closing blank wipes the last digit of a two-digit month when the date goes back from
  // October to September.
  return WeekdayAbbreviation(date) + " " + day + "." + std::to_string(date.month) + " ";
}

// Fills PriceDates from the back: entry 1 is the nearest trading day before CurrentDate and entry
// 0 the one before that. At the start of the year the backward search turns, so on the first
// trading day all three entries hold the same date.
void DrawDateHeader() {
  DayMonth date = CurrentDate;
  PriceDates[2] = date;
  for (int i = 1; i >= 0; --i) {
    --date.day;
    SeekTradingDay(date, false);
    PriceDates[static_cast<std::size_t>(i)] = date;
  }
  for (std::size_t i = 0; i < 3; ++i)
    tui::WindowWrite(HeaderText(PriceDates[i]), 2, 29 + 12 * static_cast<int>(i),
                     i == 2 ? app::Config[14] : app::Config[13]);
}

// A stock row: name at column 5, the prices of the three PriceDates at 26, 38 and 50.
void DrawStockRow(int row, const store::StockRecord& record, std::uint8_t highlight) {
  tui::WindowWrite(tui::PadRight(record.Name(), 20), row, 5, highlight);
  for (std::size_t i = 0; i < 3; ++i) {
    const double price = record.PriceValue(PriceDates[i].day, PriceDates[i].month);
    tui::WindowWrite(tui::FormatPicture("#######,##", price) + "   ", row, 26 + 12 * static_cast<int>(i),
                     i == 2 ? highlight : app::Config[13]);
  }
}

// The neighbours of the current stock, two above and two below, read through the cache.
void DrawNeighbours(int index) {
  // Row 7 between these pairs belongs to the current stock, which Draw writes from the record
  // buffer because its changes may not have reached the cache yet.
  static constexpr int rows[] = {4, 5, 9, 10};
  static constexpr int offsets[] = {-2, -1, 1, 2};
  for (int i = 0; i < 4; ++i) {
    const int stock = index + offsets[i];
    // With index 0 both rows above have no stock; they are cleared so that names from an earlier
    // position do not remain.
    if (stock < 0 || stock > store::Exchange.lastStock) {
      const std::uint8_t savedAttr = tui::CurrentAttr;
      tui::CurrentAttr = 0;
      tui::MoveCursor(1, rows[i]);
      tui::ClearToLineEnd();
      tui::CurrentAttr = savedAttr;
      continue;
    }
    store::StockRecord neighbour;
    store::ReadStock(neighbour, stock);
    DrawStockRow(rows[i], neighbour, app::Config[13]);
  }
}

void WriteKeyHelp(bool allStocks) {
  const std::uint8_t attr = app::Config[12];
  if (allStocks) {
    tui::WindowWrite("vorhergehende Aktie mit         <Pfeil hoch>", 12, 15, attr);
    tui::WindowWrite("nächste Aktie mit               <Pfeil runter>"_cp, 13, 15, attr);
  }
  tui::WindowWrite("Eingabe des Kurses mit          <Eingabe>", 15, 15, attr);
  tui::WindowWrite("vorhergehender Börsentag mit    <Pfeil links>"_cp, 17, 15, attr);
  tui::WindowWrite("nächster Börsentag mit          <Pfeil rechts>"_cp, 18, 15, attr);
}

// One trading day on (or back); the beep when the year ends there.
void StepDay(bool forward) {
  // The day may become 0 or 32 here; SeekTradingDay carries it into the neighbouring month. At the
  // end of the year it returns to the last trading day, so the date stays put and only the beep is
  // heard.
  CurrentDate.day = static_cast<std::int16_t>(CurrentDate.day + (forward ? 1 : -1));
  if (!SeekTradingDay(CurrentDate, forward)) tui::ErrorBeep();
}

// The loop both updates share; allStocks adds the neighbours and the keys Up and Down.
class PriceUpdate {
 public:
  // Index and record are held by reference, so the caller's own variables follow each change of
  // stock.
  PriceUpdate(bool allStocks, std::int16_t& index, store::StockRecord& record)
      : allStocks_(allStocks), index_(index), record_(record) {}

  void Run() {
    bool skipRedraw = false;
    for (;;) {
      if (!skipRedraw) Draw();
      tui::MoveCursorAbs(kFieldColumn, kFieldRow);
      // The cursor shape shows the state of AutoAdvance: a block while it is on.
      if (AutoAdvance)
        tui::CursorBlock();
      else
        tui::CursorNormal();
      const tui::KeyCode key = tui::ReadKeyCode();
      tui::CursorHidden();
      if (key == tui::KeyEsc) break;
      skipRedraw = !Act(key);
    }
    WriteBack();
  }

 private:
  void Draw() {
    DrawDateHeader();
    if (allStocks_) DrawNeighbours(index_);
    DrawStockRow(kCurrentRow, record_, app::Config[14]);
  }

  void WriteBack() {
    // Relies on index_ still naming the stock in the buffer, so it has to run before index_
    // changes.
    if (!changed()) return;
    store::WriteStock(record_, index_);
    changed() = false;
  }

  // Acts on a key; false when it did nothing and the screen needs no redraw.
  bool Act(tui::KeyCode key) {
    // Digits are recognised by the low byte alone, whatever the high byte holds; the other keys
    // are compared as whole codes.
    const int ch = key & 0xFF;
    if (ch >= '0' && ch <= '9') {
      TypePrice(true, ch - '0');
    } else if (key == tui::KeyEnter) {
      TypePrice(false, 0);
    } else if (key == tui::KeyLeft || key == tui::KeyRight) {
      StepDay(key == tui::KeyRight);
    } else if (allStocks_ && (key == tui::KeyUp || key == tui::KeyDown)) {
      return MoveStock(key == tui::KeyDown ? 1 : -1);
    } else if (key == 0x2044 || key == 0x2064 || key == tui::KeyF1) {
      EnterDate(CurrentDate, DatePrompt(), "");
    } else if (key == 0x1E41 || key == 0x1E61 || key == tui::KeyF2) {
      ChooseStock();
    } else if (key == tui::KeyCtrlEnter) {
      HolidayMode = static_cast<std::uint8_t>((HolidayMode + 1) % 3);
      // The new mode may rule out the current date: going from mode 2 to mode 0 on a Saturday
      // moves it back, to the Friday unless that is a holiday.
      SeekTradingDay(CurrentDate, false);
    } else if (key == tui::KeyIns) {
      AutoAdvance = AutoAdvance ? 0 : 1;
    } else if (key == tui::KeyDel) {
      // Zero is the empty price, for which EnterPrice offers the default again. The date does not
      // move on, even with AutoAdvance set.
      record_.Price(CurrentDate.day, CurrentDate.month) = store::Real48();
      changed() = true;
    } else {
      return false;
    }
    return true;
  }

  void TypePrice(bool byDigit, int digit) {
    // The suggestion comes from the trading day before, so PriceDates must match CurrentDate. Run
    // sees to that by redrawing after each key that changes the date.
    const DayMonth& before = PriceDates[1];
    EnterPrice(kFieldRow, kFieldColumn, changed(), record_.Price(CurrentDate.day, CurrentDate.month),
               record_.PriceValue(before.day, before.month), byDigit, digit);
    if (AutoAdvance) StepDay(true);
  }

  bool MoveStock(int step) {
    // Comes before the range check and the load: ReadStock overwrites the buffer, and the stock
    // left behind is next drawn as a neighbour from the cache, where its new prices must already
    // be.
    WriteBack();
    const int wanted = index_ + step;
    if (wanted < 0 || wanted > store::Exchange.lastStock) {
      tui::ErrorBeep();
      return false;
    }
    index_ = static_cast<std::int16_t>(wanted);
    store::ReadStock(record_, index_);
    return true;
  }

  void ChooseStock() {
    // A local copy, so that a cancelled choice leaves index_ and the buffer as they were.
    int picked = index_;
    if (!app::PickStock(picked)) {
      tui::ErrorBeep();
      return;
    }
    WriteBack();
    index_ = static_cast<std::int16_t>(picked);
    store::ReadStock(record_, index_);
  }

  // The record buffer's changed mark lives in the exchange state, so that the end of the
  // program finds a typed price that was not yet handed back.
  static bool& changed() { return store::Exchange.recordChanged; }

  bool allStocks_;
  std::int16_t& index_;
  store::StockRecord& record_;
};

// Opens the window, runs the update and removes the window; the beep when there is no room.
void RunInWindow(bool allStocks, std::int16_t& index, store::StockRecord& record) {
  tui::TextWindow* window = nullptr;
  // The window is shown only if it could be made, and either failure ends here before the record
  // buffer is loaded.
  if (!tui::NewTextWindow(window, 2, 3, 79, 23, true, true, false, app::Config[19], app::Config[20],
                          app::Config[21], " Aktualisieren ") ||
      !tui::ShowWindow(window)) {
    tui::FreeWindow(window);
    tui::ErrorBeep();
    return;
  }
  store::ReadStock(record, index);
  app::DrawStatusLine("Kurs eingeben");
  // Written once, outside the loop, because Draw touches only window rows 2 to 10 and this text
  // starts at row 12.
  WriteKeyHelp(allStocks);
  PriceUpdate(allStocks, index, record).Run();
  tui::HideWindow();
  tui::FreeWindow(window);
}

}  // namespace

void EnterPrice(int row, int column, bool& changed, store::Real48& cell, double defaultPrice,
                bool byDigit, int digit) {
  tui::HelpContextScope topic(kPriceFieldTopic);
  tui::FieldOptionsData& options = tui::FieldOptions;
  // FieldOptions is shared with other entry fields, so the three options changed below are put
  // back before the Esc check, on both ways out.
  const tui::FieldOptionsData saved = options;
  options.insertAtStart = false;
  double value = cell.ToDouble();
  // Accepting the suggestion unchanged stores it in the cell, so a price that did not move can be
  // taken over from the day before.
  if (value == 0) value = defaultPrice;
  int decimals = 2;
  if (byDigit) {
    // The digit that opened the field becomes its first content: 4 appears without decimals, and
    // with replaceOnFirstKey off a following 7 makes 47 instead of replacing the 4.
    value = digit;
    decimals = 0;
    options.replaceOnFirstKey = false;
  } else {
    options.cursorAtEnd = false;
  }
  bool escaped = false;
  tui::EditReal("", row, column, kFieldWidth, app::Config[16], app::Config[17], decimals, kLowestPrice,
                kHighestPrice, escaped, value);
  options.insertAtStart = saved.insertAtStart;
  options.replaceOnFirstKey = saved.replaceOnFirstKey;
  options.cursorAtEnd = saved.cursorAtEnd;
  if (escaped) return;
  cell = store::Real48(value);
  changed = true;
}

void UpdateOneStock(std::int16_t& stockIndex, store::StockRecord& record) {
  tui::HelpContextScope topic(kOneStockTopic);
  store::Exchange.recordChanged = false;
  // The loop reads and writes the cell of CurrentDate, so it must start on a trading day; a
  // weekend moves forward unless the year ends first.
  if (!SeekTradingDay(CurrentDate, true)) SeekTradingDay(CurrentDate, false);
  int picked = stockIndex;
  if (!app::PickStock(picked)) {
    tui::ErrorBeep();
    return;
  }
  stockIndex = static_cast<std::int16_t>(picked);
  RunInWindow(false, stockIndex, record);
}

void UpdateAllStocks(std::int16_t& stockIndex, store::StockRecord& record) {
  tui::HelpContextScope topic(kAllStocksTopic);
  store::Exchange.recordChanged = false;
  // Has to precede the index correction below, since stock 0 exists only when lastStock is at
  // least 0.
  if (store::Exchange.lastStock < 0) {  // an exchange without stocks
    tui::ErrorBeep();
    return;
  }
  if (!SeekTradingDay(CurrentDate, true)) SeekTradingDay(CurrentDate, false);
  // An index outside the loaded exchange falls back to the first stock: 12 becomes 0 when
  // lastStock is 9.
  if (stockIndex < 0 || stockIndex > store::Exchange.lastStock) stockIndex = 0;
  RunInWindow(true, stockIndex, record);
}

}  // namespace kurvan::calendar
