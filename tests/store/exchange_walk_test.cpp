// One exchange from its creation to its deletion, as a user walks through the "Börse"
// commands: create with three stocks, load, add, rename, sort, new year, merge, delete a
// stock, delete the exchange. After every step the files of the directory are checked
// byte by byte (the copy NAME.SIC never stays behind).
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "store/screens/addstocks.h"
#include "store/exchange_file.h"
#include "store/screens/maintenance.h"

namespace kurvan::store::test {
namespace {

using namespace platform::literals;

class ExchangeWalkTest : public CommandTest {
 protected:
  // The stocks of the loaded exchange as the commands see them (through the cache).
  std::vector<StockRecord> Loaded() {
    std::vector<StockRecord> recs;
    StockRecord r;
    for (int i = 0; i <= Exchange.lastStock; ++i) {
      ReadStock(r, i);
      recs.push_back(r);
    }
    ReadStock(Exchange.record, Exchange.currentStock);
    return recs;
  }
  std::string StatusRow() {
    app::DrawStatusLine("Hauptmenü"_cp);
    return ScreenText(2);
  }
};

TEST_F(ExchangeWalkTest, FromCreationToDeletion) {
  calendar::InitToday();
  const int year = calendar::CurrentYear;
  const std::string ext = YearExtension(year);
  const std::string next = YearExtension(year + 1);
  const std::string walk = "WALK." + ext;
  FreeBytes(1000 * 2255);

  // 1. "Erzeugen": three stocks of different kinds.
  Year();
  PickName("walk");
  Stock("Siemens", 1);
  Stock("Gold", 3);
  Stock("Dollar", 8);
  EndStocks();
  CreateExchangeCommand();
  AllKeysUsed();
  StockRecord siemens = NewStock("Siemens", 1), gold = NewStock("Gold", 3), dollar = NewStock("Dollar", 8);
  EXPECT_EQ(Loaded(), (std::vector<StockRecord>{siemens, gold, dollar}));
  EXPECT_EQ(Files(), std::vector<std::string>{walk});

  // 2. "Laden" of the same exchange: everything cached is written first, the index is
  // built (its file created empty) and the status line shows it.
  Year();
  PickName("walk");
  LoadExchangeCommand();
  AllKeysUsed();
  EXPECT_EQ(ReadAll(dir_.File(walk)), EncodedFile({siemens, gold, dollar}));
  EXPECT_EQ(Files(), (std::vector<std::string>{walk, "WALK.HSH"}));
  EXPECT_EQ(ReadAll(dir_.File("WALK.HSH")).size(), 0u);
  const std::string status = StatusRow();
  EXPECT_EQ(status.substr(27, 4), "WALK");
  EXPECT_EQ(status.substr(41, 4), std::to_string(year));
  EXPECT_EQ(status.substr(63, 17), "Aktie:    1:    3");

  // 3. "Eingeben": one more stock.
  Stock("Aktienindex", 6);
  EndStocks();
  AddStocks(false);
  AllKeysUsed();
  const StockRecord index = NewStock("Aktienindex", 6);
  EXPECT_EQ(Loaded(), (std::vector<StockRecord>{siemens, gold, dollar, index}));
  EXPECT_EQ(StatusRow().substr(63, 17), "Aktie:    4:    4");

  // 4. Rename "Siemens" (fourth in the picker: Aktienindex, Dollar, Gold, Siemens).
  Pick(4);
  keys().Type("Siemens AG");
  keys().Push({tui::KeyEnter, tui::KeyEsc});
  RenameStock();
  AllKeysUsed();
  siemens.SetName("Siemens AG");
  EXPECT_EQ(Loaded(), (std::vector<StockRecord>{siemens, gold, dollar, index}));

  // 5. Sort: the file is rewritten in alphabetical order, stock 0 is current.
  SortStocks();
  EXPECT_EQ(ReadAll(dir_.File(walk)), EncodedFile({index, dollar, gold, siemens}));
  EXPECT_EQ(Files(), (std::vector<std::string>{walk, "WALK.HSH"}));
  EXPECT_EQ(Exchange.currentStock, 0);
  EXPECT_EQ(Exchange.record, index);

  // 6. New year: the next year's file with the names and kinds, no prices; this
  // year's exchange stays loaded.
  keys().Type(std::to_string(year + 1));
  keys().Push(tui::KeyEnter);
  NewYear();
  AllKeysUsed();
  const std::string nextFile = "WALK." + next;
  EXPECT_EQ(ReadAll(dir_.File(nextFile)), EncodedFile({index, dollar, gold, siemens}));
  EXPECT_EQ(Files(), (std::vector<std::string>{walk, nextFile, "WALK.HSH"}));
  EXPECT_EQ(Exchange.fileName, walk);
  EXPECT_EQ(calendar::CurrentYear, year);

  // 7. Merge another exchange of the year; its "Gold" must be renamed.
  StockRecord otherGold = SampleRecord(7), silver = SampleRecord(8);
  otherGold.SetName("Gold");
  silver.SetName("Silber");
  const std::string zwei = "ZWEI." + ext;
  WriteAll(dir_.File(zwei), EncodedFile({otherGold, silver}));
  PickName("zwei");
  keys().Type("Gold 2");
  keys().Push(tui::KeyEnter);
  MergeExchange();
  AllKeysUsed();
  EXPECT_TRUE(messages_.empty());
  StockRecord gold2 = otherGold;
  gold2.SetName("Gold 2");
  EXPECT_EQ(Loaded(), (std::vector<StockRecord>{index, dollar, gold, siemens, gold2, silver}));
  EXPECT_EQ(ReadAll(dir_.File("WALK.HSH")),
            IndexBytes({{"Aktienindex", 0}, {"Dollar", 1}, {"Gold", 2}, {"Siemens AG", 3}, {"Gold 2", 4}}, ext));
  EXPECT_EQ(ReadAll(dir_.File(zwei)), EncodedFile({otherGold, silver}));
  EXPECT_EQ(StatusRow().substr(63, 17), "Aktie:    6:    6");

  // 8. Delete "Dollar" (second in the picker).
  Pick(2);
  keys().Push({CharKey('j'), tui::KeyEsc});
  DeleteStocks();
  AllKeysUsed();
  EXPECT_EQ(ReadAll(dir_.File(walk)), EncodedFile({index, gold, siemens, gold2, silver}));
  EXPECT_EQ(Files(), (std::vector<std::string>{walk, nextFile, "WALK.HSH", zwei}));
  EXPECT_EQ(StatusRow().substr(63, 17), "Aktie:    1:    5");

  // 9. Delete the exchange: its file and the index go, the other year and ZWEI stay.
  DeleteExchangeCommand();
  EXPECT_FALSE(Exchange.loaded);
  EXPECT_EQ(Files(), (std::vector<std::string>{nextFile, zwei}));
  EXPECT_EQ(ReadAll(dir_.File(nextFile)), EncodedFile({index, dollar, gold, siemens}));
  const std::string after = StatusRow();
  EXPECT_EQ(after.substr(27, 5), "keine");
  EXPECT_EQ(after.substr(41, 4), "????");
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace kurvan::store::test
