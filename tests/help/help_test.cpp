// Help: pagination, the page indicator, the file reader's refusals of damaged files,
// the topic display and the hot key with its busy flag.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "app/services/config.h"
#include "app/services/messages.h"
#include "help/help.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/vectors.h"
#include "support/harness.h"
#include "support/tempdir.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::help {
namespace {

using namespace platform::literals;

using testing::ScreenText;
using Bytes = std::vector<std::uint8_t>;

// Copies the characters without a closing 0, so t.size() is exactly the length that the paginator
// is given.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Joins n lines of three fill characters with carriage returns and puts none after the last:
// Lines(3) is "xxx\rxxx\rxxx", 11 bytes. A trailing return could otherwise be taken for one more,
// empty line.
std::string Lines(int n, char fill = 'x') {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(3, fill) + (i + 1 < n ? "\r" : "");
  return s;
}

// Counts the carriage returns inside a page, plus one. The page's last byte is left out, so a
// return that merely ends the page does not count as a further line.
int LinesOf(const Bytes& t, const HelpPage& p) {
  int lines = 1;
  for (std::size_t i = p.start; i + 1 < p.end; ++i)
    if (t[i] == 13) ++lines;
  return lines;
}

TEST(HelpPagination, PagesAndHighlights) {
  {
    SCOPED_TRACE("45 lines at 19 a page");
    Bytes t = Text(Lines(45));
    auto pages = PaginateHelpText(t.data(), t.size(), 19);
    ASSERT_EQ(pages.size(), 3u);
    // 45 lines split into 19 + 19 + 7.
    EXPECT_EQ(LinesOf(t, pages[0]), 19);
    EXPECT_EQ(LinesOf(t, pages[1]), 19);
    EXPECT_EQ(LinesOf(t, pages[2]), 7);
  }
  {
    SCOPED_TRACE("a leading form feed and two in a row make no empty page");
    Bytes t = Text("\fabc\f\fdef");
    auto pages = PaginateHelpText(t.data(), t.size(), 19);
    ASSERT_EQ(pages.size(), 2u);
    // The bytes are form feed at 0, "abc" at 1 to 3, form feeds at 4 and 5, "def" from 6. Each
    // page therefore starts behind the form feeds that precede it.
    EXPECT_EQ(pages[0].start, 1u);
    EXPECT_EQ(pages[1].start, 6u);
  }
  {
    SCOPED_TRACE("a highlight switched on late on page 1 colours the start of page 2");
    // The literal is split because "\x01c" would be read as one longer hex escape. At two lines a
    // page the break falls before "d"; the byte 1 ahead of "c" has switched the highlight on and
    // the one ahead of "e" has not yet switched it off.
    Bytes t = Text("a\rb\x01" "c\rd\x01" "e");
    auto pages = PaginateHelpText(t.data(), t.size(), 2);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[0].switches[0]);
    EXPECT_TRUE(pages[1].switches[0]);
  }
  {
    SCOPED_TRACE("more than 20 pages are cut to 20");
    std::string s;
    for (int i = 0; i < 30; ++i) s += "page\f";
    Bytes t = Text(s);
    EXPECT_EQ(PaginateHelpText(t.data(), t.size(), 19).size(), 20u);
  }
  {
    SCOPED_TRACE("an empty text has no page");
    EXPECT_TRUE(PaginateHelpText(nullptr, 0, 19).empty());
  }
}

TEST(HelpPagination, Indicator) {
  EXPECT_EQ(HelpPageIndicator(1, 1), " <Alt H> oder Esc ");
  // A blank stands in for a missing arrow, so with several pages the text is 28 characters long
  // whichever page is shown.
  EXPECT_EQ(HelpPageIndicator(1, 3), "  \x19 mehr,  <Alt H> oder Esc ");
  EXPECT_EQ(HelpPageIndicator(2, 3), " \x18\x19 mehr,  <Alt H> oder Esc ");
  EXPECT_EQ(HelpPageIndicator(3, 3), " \x18  mehr,  <Alt H> oder Esc ");
}

// A help file of our own layout; damaging it byte by byte is the point of the tests.
Bytes MakeFile(const std::vector<std::pair<std::string, std::string>>& topics, int width = 40) {
  // s is the size of one name entry, a length byte plus the longest name; largest is the longest
  // text with its closing 0. Both start at 1, so an empty topic list still gives nonzero sizes.
  std::size_t s = 1, largest = 1;
  for (auto& [name, text] : topics) {
    s = std::max(s, name.size() + 1);
    largest = std::max(largest, text.size() + 1);
  }
  const std::size_t n = topics.size();
  // The header takes 10 bytes, which the tests damage by index: signature at 0 to 3, text buffer
  // size at 4 and 5 (low byte first), topic count at 6 and 7, name entry size at 8, window width
  // at 9.
  Bytes f = {0x1A, 'P', 'H', '0', static_cast<std::uint8_t>(largest), static_cast<std::uint8_t>(largest >> 8),
             static_cast<std::uint8_t>(n), 0, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(width)};
  for (auto& [name, text] : topics) {
    Bytes entry(s, 0);
    entry[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), entry.begin() + 1);
    f.insert(f.end(), entry.begin(), entry.end());
  }
  // The texts begin behind the offset table, so its 4 bytes per topic are added before any offset
  // is written. With the one topic "Eins" the names end at 10 + 5 = 15 and its text starts at 19.
  std::size_t at = f.size() + n * 4;
  for (auto& [name, text] : topics) {
    for (int b = 0; b < 4; ++b) f.push_back(static_cast<std::uint8_t>(at >> (8 * b)));
    at += text.size() + 1;
  }
  for (auto& [name, text] : topics) {
    f.insert(f.end(), text.begin(), text.end());
    f.push_back(0);
  }
  return f;
}

class HelpFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tui::InitScreen();
    tui::InitWindows();
    tui::InitPickList();
    InitHelp();
  }
  // Each call overwrites the same file, so a test has one help file at a time. The stream is a
  // temporary that closes at the end of its statement, so the bytes are on disk before the path is
  // returned.
  std::string Write(const Bytes& bytes) {
    path_ = dir_.File("HILFE.HLP");
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    return path_;
  }
  testing::Harness h;
  testing::TempDir dir_;
  std::string path_;
};

TEST_F(HelpFileTest, OpenRefusesDamagedFiles) {
  const Bytes good = MakeFile({{"Eins", "Hallo"}});
  Bytes badSignature = good;
  badSignature[3] = '1';
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
  } cases[] = {
      {"empty file", {}, 100},
      {"header cut short", Bytes(good.begin(), good.begin() + 7), 100},
      {"wrong signature", badSignature, 106},
      {"good file", good, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a non-null dummy, so the check below proves that a refused file sets the pointer
    // to null and does not just leave it alone.
    HelpSource* source = reinterpret_cast<HelpSource*>(1);
    EXPECT_EQ(OpenHelpFile(Write(c.bytes), 1, 3, 23, source), c.code);
    EXPECT_EQ(source != nullptr, c.code == 0);
    CloseHelpSource(source);
  }
  HelpSource* source = nullptr;
  EXPECT_EQ(OpenHelpFile(dir_.File("FEHLT.HLP"), 1, 3, 23, source), 2);
  EXPECT_EQ(source, nullptr);
}

TEST_F(HelpFileTest, DamagedTopicsShowNothingOrStaySafe) {
  const Bytes good = MakeFile({{"Eins", "Hallo"}, {"Zwei", "Welt"}});
  // The header's 10 bytes and two name entries of 5 (length byte and four letters) put the offset
  // table at byte 20.
  const std::size_t offsets = 10 + 2 * 5;
  // Returns a copy of the good file with one topic's offset replaced, low byte first. Topics count
  // from 1: topic 1 owns bytes 20 to 23, topic 2 bytes 24 to 27.
  auto withOffset = [&](int topic, std::uint32_t value) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[offsets + static_cast<std::size_t>(topic - 1) * 4 + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  const Bytes unterminated(good.begin(), good.end() - 1);  // topic 2 loses its 0
  Bytes tooWide = good;
  tooWide[9] = 200;
  // With 50 names of 5 bytes the offset table would begin at 260, while the file has 39 bytes.
  // Topic 40 lies below the claimed count, so the count alone cannot rule it out.
  Bytes countTooBig = good;
  countTooBig[6] = 50;  // offset table claimed beyond the end of the file
  Bytes noBuffer = good;
  noBuffer[4] = noBuffer[5] = 0;
  struct Case {
    const char* name;
    Bytes bytes;
    int topic;
    bool shown;
  } cases[] = {
      {"offset beyond the end", withOffset(1, 100000), 1, false},
      {"topic without text", withOffset(1, 0xFFFFFFFF), 1, false},
      {"topic number 0", good, 0, false},
      {"topic above the count", good, 3, false},
      {"offset table beyond the end", countTooBig, 40, false},
      {"window wider than the screen", tooWide, 1, false},
      {"buffer size 0", noBuffer, 1, false},
      {"text without its 0", unterminated, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HelpSource* source = nullptr;
    // Opening succeeds for every one of these files; the damage shows up when a topic is asked
    // for.
    ASSERT_EQ(OpenHelpFile(Write(c.bytes), 1, 3, 23, source), 0);
    const std::string before = testing::ScreenDump();
    // A displayed page waits for a key. For a refused topic none is queued, as it would be left
    // over for the next case.
    if (c.shown) h.console().Push(tui::KeyEsc);
    EXPECT_EQ(ShowHelpPage(source, c.topic), c.shown);
    // Holds for both outcomes: a refused topic draws nothing, and a displayed one puts back what
    // its window covered.
    EXPECT_EQ(testing::ScreenDump(), before);
    CloseHelpSource(source);
  }
}

// Records the help window's top row at every key fetch, to see what was on the screen.
std::vector<std::string>* g_seen = nullptr;
int g_seenRow = 3;
// Functions 0 and 0x10 are the BIOS calls that fetch a key, so mere polls add no entry. The row is
// stored before the call is passed on, which gives the screen as it stood while waiting for that
// key.
void SpyKeyboard(platform::Regs& r) {
  if (g_seen && (r.ah() == 0 || r.ah() == 0x10)) g_seen->push_back(testing::ScreenText(g_seenRow));
  platform::BiosKeyboardService(r);
}

TEST_F(HelpFileTest, TopicPagesAndKeys) {
  // The heading and 30 lines make 31, which fill one page of 19 rows (between the frame rows 3 and
  // 23) and 12 rows of a second; the form feed starts the third.
  std::string text = "{\x01" "Kopf\x01}\r" + Lines(30, 'a') + "\f" + "Zweite Seite";
  HelpSource* source = nullptr;
  ASSERT_EQ(OpenHelpFile(Write(MakeFile({{"Thema", text}}, 40)), 1, 3, 23, source), 0);
  std::vector<std::string> seen;
  g_seen = &seen;
  g_seenRow = 23;
  platform::SetVector(0x16, &SpyKeyboard);
  h.console().Push({tui::KeyPgDn, tui::KeyPgDn, tui::KeyPgDn, tui::KeyHome, tui::KeyEnd, tui::KeyEsc});
  EXPECT_TRUE(ShowHelpTopic(source, 1));
  // The spy writes through this pointer into a local vector, so it is cleared before the vector
  // goes away.
  g_seen = nullptr;
  ASSERT_EQ(seen.size(), 6u);
  // The indicator on the bottom frame row ends at column left + w - 2.
  EXPECT_EQ(seen[0].substr(11, 28), "  \x19 mehr,  <Alt H> oder Esc ");
  EXPECT_EQ(seen[1].substr(11, 28), " \x18\x19 mehr,  <Alt H> oder Esc ");
  EXPECT_EQ(seen[2].substr(11, 28), " \x18  mehr,  <Alt H> oder Esc ");
  // The window is 40 columns wide from the left edge, so index 39 is its corner, right behind the
  // indicator.
  EXPECT_EQ(seen[0].substr(39, 1), "\xBE");
  EXPECT_EQ(seen[3], seen[2]) << "PgDn on the last page stays";
  EXPECT_EQ(seen[4], seen[0]);
  EXPECT_EQ(seen[5], seen[2]);
  CloseHelpSource(source);
}

TEST_F(HelpFileTest, PageDrawingTitleAndColours) {
  HelpSource* source = nullptr;
  ASSERT_EQ(OpenHelpFile(Write(MakeFile({{"Thema", "ab\x01" "cd\x01" "e\r" + std::string(50, 'z')}}, 40)), 1, 3,
                         23, source),
            0);
  std::vector<std::string> seen;
  g_seen = &seen;
  g_seenRow = 4;
  platform::SetVector(0x16, &SpyKeyboard);
  h.console().Push(tui::KeyEsc);
  EXPECT_TRUE(ShowHelpPage(source, 1));
  g_seen = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  // The highlight bytes take up no column: "ab", "cd" and "e" stand side by side after the frame
  // and one blank.
  EXPECT_EQ(seen[0].substr(0, 8), "\xB3 abcde ");
  CloseHelpSource(source);
}

TEST_F(HelpFileTest, MessageStoreShowsMessageBox) {
  app::Config = app::kConfigDefaults;
  app::InitMessages();
  ASSERT_EQ(app::MessageStoreResult, 0);
  std::vector<std::string> seen;
  std::vector<std::uint8_t> attrs;
  g_seen = &seen;
  g_seenRow = 17;
  platform::SetVector(0x16, &SpyKeyboard);
  const std::string before = testing::ScreenDump();
  h.console().Push(tui::KeyEsc);
  app::ShowMessage(3);
  g_seen = nullptr;
  EXPECT_EQ(HelpContext, 22);
  ASSERT_EQ(seen.size(), 1u);
  // The expected text is converted to CP437 so that a character is one byte and the lengths match
  // columns: 19 blanks and a box 42 wide make 61.
  EXPECT_EQ(seen[0].substr(0, 61), std::string(19, ' ') + "│ Sie müßen vorher eine Börse laden oder │"_cp.str());
  EXPECT_EQ(testing::ScreenDump(), before);
  app::ShowMessage(13);  // shows nothing, wants no key
}

TEST_F(HelpFileTest, HotKeyShowsContextTopicAndIsNotReentered) {
  HelpSource* source = nullptr;
  ASSERT_EQ(OpenHelpFile(Write(MakeFile({{"Eins", "Erstes Thema"}, {"Zwei", "Zweites Thema"}})), 1, 3, 23, source), 0);
  HelpIndexSource = source;
  std::vector<std::string> seen;
  g_seen = &seen;
  g_seenRow = 4;
  // The spy goes in before the help key, so the help hook passes key fetches on to it and removing
  // the hook must bring the spy back.
  platform::SetVector(0x16, &SpyKeyboard);
  InstallHelpKey(source, tui::KeyAltH);
  HelpContext = 2;
  // Alt+H shows topic 2; Alt+H inside it opens the index (the hook is busy, so the key
  // reaches the display); Return picks topic 1; Esc closes it; the caller gets "x".
  h.console().Push({tui::KeyAltH, tui::KeyAltH, tui::KeyEnter, tui::KeyEsc, testing::CharKey('x')});
  EXPECT_EQ(tui::ReadKeyCode(), testing::CharKey('x'));
  g_seen = nullptr;
  // One entry per queued key: the caller's wait, topic 2, the index, topic 1, and the caller's
  // wait again, which gets "x".
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1].substr(0, 16), "\xB3 Zweites Thema ");
  // This text is one letter shorter than topic 2's; the second blank shows that nothing of the
  // longer one remains.
  EXPECT_EQ(seen[3].substr(0, 16), "\xB3 Erstes Thema  ");
  RemoveHelpKey();
  EXPECT_EQ(platform::GetVector(0x16), &SpyKeyboard);
  // The hook was given this source, so it is removed before the source is closed.
  CloseHelpSource(source);
}

}  // namespace
}  // namespace kurvan::help
