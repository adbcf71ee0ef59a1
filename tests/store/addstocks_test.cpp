// Adding stocks: a new exchange from "Erzeugen" and stocks appended by "Eingeben",
// with the kind menu, the confirmation, refused names, the room counter and the exit
// question; the exchange file checked byte by byte.
#include "store/screens/addstocks.h"

#include <functional>

#include "command_fixture.h"
#include "store/exchange_file.h"

namespace kurvan::store::test {
namespace {

using namespace platform::literals;

// Drives the add-stocks dialog with queued keystrokes and checks the exchange state, the bells and
// the bytes of the file. Helpers queue the keys first, then CreateExchangeCommand or AddStocks
// runs and uses them up, so each test also checks that no key is left. New records may still be
// cached after the command, which is why the file is compared only after the exchange has been
// closed. The tests that loop over cases load the one-stock exchange again each time and clear the
// name index at the end of the case.
class AddStocksTest : public CommandTest {
 protected:
  // The file of the loaded exchange after everything cached is written.
  std::vector<std::uint8_t> ClosedFile(const std::string& name) {
    CloseExchange(Exchange.loaded);
    return ReadAll(dir_.File(name));
  }
  void LoadOneStock() {
    // Leaves the exchange as a user would have it open: stock 0 in the record buffer, current, and
    // known to the index, so that its name can be refused as a duplicate.
    LoadExchange(1, "ALT.024");
    ReadStock(Exchange.record, 0);
    Exchange.currentStock = 0;
    IndexInsert(Exchange.record, 0);
  }
};

TEST_F(AddStocksTest, NewExchangeWithThreeStocksOfDifferentKinds) {
  std::vector<std::vector<std::string>> screens;
  g_screens = &screens;
  // The counter keeps five records of 2255 bytes in reserve: space for 100 records is shown as
  // room for 95 stocks.
  FreeBytes(100 * 2255);
  Year();
  PickName("neu");
  Stock("Siemens", 1);
  Stock("DAX", 6);
  Stock("Dollar", 8);
  EndStocks();
  CreateExchangeCommand();
  AllKeysUsed();
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(Exchange.loaded);
  EXPECT_EQ(Exchange.fileName, "NEU.024");
  EXPECT_EQ(Exchange.currentStock, 2);
  EXPECT_EQ(Exchange.lastStock, 2);
  EXPECT_EQ(Exchange.record, NewStock("Dollar", 8));
  EXPECT_TRUE(Exchange.indexChanged);
  // Stock numbers start at 0, so the second stock entered is found as 1.
  EXPECT_EQ(IndexLookup("DAX"), 1);
  EXPECT_EQ(tui::HelpContext, 2);
  EXPECT_FALSE(tui::FieldOptions.echoChoice);

  // The dialog as the first name is asked for: window, texts and the room counter.
  auto dialog = std::find_if(screens.begin(), screens.end(),
                             [](const auto& rows) { return rows[2].find(" Börse erzeugen "_cp) != std::string::npos; });
  // Has to stop the test here, because the iterator is dereferenced next.
  ASSERT_NE(dialog, screens.end());
  const auto& first = *dialog;
  EXPECT_NE(first[2].find(" Börse erzeugen "_cp), std::string::npos);
  EXPECT_EQ(first[6].substr(11, 40), "Bitte geben Sie den Namen der Aktie ein:");
  EXPECT_EQ(first[10].substr(11, 16), "Name der Aktie: ");
  EXPECT_EQ(first[15].substr(11, 18), "Ende mit <RETURN>.");
  EXPECT_EQ(first[19].substr(11, 60), std::string("Sie haben noch für    95 Aktien Platz auf Ihrem Datenträger."_cp));
  EXPECT_NE(first[1].find("Börse erzeugen"_cp), std::string::npos);

  EXPECT_EQ(ClosedFile("NEU.024"), EncodedFile({NewStock("Siemens", 1), NewStock("DAX", 6), NewStock("Dollar", 8)}));
  // Closing the exchange alone writes no index file, although indexChanged was set; only the
  // exchange file is expected.
  EXPECT_EQ(Files(), std::vector<std::string>{"NEU.024"});
}

TEST_F(AddStocksTest, WhatIsStoredAndWhatIsNot) {
  struct Case {
    const char* what;
    std::function<void(AddStocksTest&)> keys;
    std::vector<StockRecord> appended;
    int bells;
  };
  using T = AddStocksTest;
  // The loaded exchange already holds "AKTIE 0", so in the first case both that name and the
  // second "A" are refused, which gives two bells and one new stock. In the last case Esc leads to
  // the exit question, N goes back to the name field, and EndStocks then leaves for good.
  const Case cases[] = {
      {"a name present already beeps", [](T& t) { t.Stock("A", 1), t.Stock("AKTIE 0", 2), t.Stock("A", 3); },
       {NewStock("A", 1)}, 2},
      {"names differing in case are two stocks", [](T& t) { t.Stock("A", 1), t.Stock("a", 2); },
       {NewStock("A", 1), NewStock("a", 2)}, 0},
      {"N stores nothing", [](T& t) { t.Stock("A", 1, 'n'), t.Stock("B", 2); }, {NewStock("B", 2)}, 0},
      {"Return stores", [](T& t) { t.Stock("A", 4, '\r'); }, {NewStock("A", 4)}, 0},
      {"Esc in the kind menu takes the highlighted kind",
       [](T& t) {
         t.keys().Type("A");
         // The menu starts on kind 1, so two steps down reach kind 3. Esc takes it rather than
         // cancelling, and 'j' then confirms the stock.
         t.keys().Push({tui::KeyEnter, tui::KeyDown, tui::KeyDown, tui::KeyEsc, CharKey('j')});
       },
       {NewStock("A", 3)}, 0},
      {"hot letter of the kind menu", [](T& t) { t.keys().Type("A"), t.keys().Push({tui::KeyEnter, CharKey('m'), CharKey('j')}); },
       {NewStock("A", 7)}, 0},
      {"Return at the exit question goes on",
       [](T& t) { t.keys().Push({tui::KeyEnter, tui::KeyEnter}), t.Stock("B", 9); }, {NewStock("B", 9)}, 0},
      {"Esc in the name field ends", [](T& t) { t.keys().Push(tui::KeyEsc), t.keys().Push(CharKey('n')); }, {}, 0},
  };
  for (const Case& c : cases) {
    LoadOneStock();
    // The console counts bells over all cases, so each case compares the difference.
    const int bells = harness_.console().Bells();
    c.keys(*this);
    EndStocks();
    AddStocks(false);
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
    EXPECT_EQ(harness_.console().Bells() - bells, c.bells) << c.what;
    // The stock loaded at the start stays in front; what the case adds must follow it in the order
    // of entry.
    std::vector<StockRecord> expected{SampleRecord(0)};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    const int last = static_cast<int>(expected.size()) - 1;
    EXPECT_EQ(Exchange.lastStock, last) << c.what;
    EXPECT_EQ(Exchange.currentStock, last) << c.what;
    EXPECT_EQ(Exchange.record, expected.back()) << c.what;  // the record buffer follows the current stock
    EXPECT_EQ(ClosedFile("ALT.024"), EncodedFile(expected)) << c.what;
    // Without this, names from this case would still count as present in the next one and be
    // refused.
    IndexClear();
  }
}

TEST_F(AddStocksTest, NewExchangeLeftWithoutStocksIsRemoved) {
  LoadOneStock();
  Exchange.fileName = "ALT.024";
  Year();
  PickName("neu");
  // The only stock is declined at the confirmation, so the new exchange is still empty when the
  // dialog ends.
  Stock("A", 1, 'n');
  EndStocks();
  CreateExchangeCommand();
  AllKeysUsed();
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_EQ(Exchange.fileName, "");
  EXPECT_EQ(Exchange.currentStock, -1);
  EXPECT_EQ(IndexCount(), 0);
  // The exchange loaded before was closed and its index saved.
  EXPECT_EQ(Files(), (std::vector<std::string>{"ALT.024", "ALT.HSH"}));
}

TEST_F(AddStocksTest, RoomCounterFromTheFreeSpace) {
  struct Case {
    const char* what;
    std::int64_t free;
    std::function<void(AddStocksTest&)> keys;
    int stored;
    int bells;
  };
  using T = AddStocksTest;
  // Room is the number of whole records that fit, less five. 6 * 2255 - 1 bytes hold five records
  // and leave room for none, so the first name beeps; 7 * 2255 leave room for two, so the third
  // one does. One byte short of five records skips the name field and opens with the exit
  // question.
  const Case cases[] = {
      {"less than five records: straight to the exit question", 5 * 2255 - 1, [](T& t) { t.keys().Push(CharKey('j')); },
       0, 0},
      {"exit question answered N, then no room", 5 * 2255 - 1,
       [](T& t) { t.keys().Push(CharKey('n')), t.Stock("A", 1), t.EndStocks(); }, 0, 1},
      {"room for none", 6 * 2255 - 1, [](T& t) { t.Stock("A", 1), t.EndStocks(); }, 0, 1},
      {"room for two", 7 * 2255, [](T& t) { t.Stock("A", 1), t.Stock("B", 1), t.Stock("C", 1), t.EndStocks(); }, 2, 1},
  };
  for (const Case& c : cases) {
    LoadOneStock();
    FreeBytes(c.free);
    const int bells = harness_.console().Bells();
    c.keys(*this);
    AddStocks(false);
    EXPECT_EQ(keys().KeysLeft(), 0u) << c.what;
    // The loaded stock has index 0, so the last index equals the number of stocks added.
    EXPECT_EQ(Exchange.lastStock, c.stored) << c.what;
    EXPECT_EQ(harness_.console().Bells() - bells, c.bells) << c.what;
    CloseExchange(Exchange.loaded);
    IndexClear();
  }
}

TEST_F(AddStocksTest, NoStockBeyondIndex10000) {
  LoadOneStock();
  // Indexes start at 0, so a last stock of kMaxStockIndex needs one record more than that number.
  // The file is grown to match lastStock, which is set by hand below.
  std::filesystem::resize_file(dir_.File("ALT.024"), (kMaxStockIndex + 1) * kRecordSize);  // sparse
  Exchange.lastStock = kMaxStockIndex;
  Stock("A", 1);
  EndStocks();
  AddStocks(false);
  AllKeysUsed();
  EXPECT_EQ(harness_.console().Bells(), 1);
  EXPECT_EQ(Exchange.lastStock, kMaxStockIndex);
  // The refused name must not have been entered in the index either; -1 means not found.
  EXPECT_EQ(IndexLookup("A"), -1);
}

}  // namespace
}  // namespace kurvan::store::test
