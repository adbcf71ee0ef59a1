/*
 * Builds a small directory tree in a TempDir, runs the file picker over it with scripted keys and
 * checks the result, the path and name given back, and the screens recorded at the waits. The
 * listing is shared state: BuildFileListing fills it and FileListEntry reads entries from it,
 * counting from 1. DownsTo uses the two to find how many Down keys an entry needs, so its calls
 * come before FilePicker, which builds listings of its own as it enters directories. The fixture
 * installs its console in SetUp and gives the harness's back in TearDown, before its members are
 * destroyed.
 */
#include "tui/filepicker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dosfile.h"
#include "support/harness.h"
#include "support/tempdir.h"
#include "tui/entry.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/windows.h"

namespace kurvan::tui {
namespace {

namespace fs = std::filesystem;
using testing::ScreenAttr;
using testing::ScreenText;

// Hands out one key per wait and keeps what the screen showed at each wait.
class SteppingConsole : public testing::ScriptConsole {
 public:
  bool ReadKey(KeyCode& key, int timeoutMs) override {
    // Polls are answered without a record, so screens[0] is the dialog as first drawn and
    // screens[i] the one after i keys.
    if (timeoutMs == 0) return false;
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; ++r) rows.push_back(ScreenText(r));
    screens.push_back(rows);
    return ScriptConsole::ReadKey(key, timeoutMs);
  }
  void Type(std::string_view s) {
    for (char c : s) Push(testing::CharKey(static_cast<unsigned char>(c)));
  }
  std::vector<std::vector<std::string>> screens;
};

// The dialog at the application's place: main window columns 23-54, rows 6-22; the list's
// text area columns 26-38, rows 11-19.
constexpr int kLeft = 23, kTop = 6;
// Counted from 1 like the screen, so reading recorded rows takes one off both row and column.
constexpr int kListRow = 11, kListColumn = 26, kListWidth = 13;

// The unnamed stream closes at the end of the statement, so the file is written before a listing
// looks for it. Its directory must exist already.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

class FilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScreen();
    InitWindows();
    InitEntryFields();
    InitPickList();
    platform::SetConsole(&console);
    // The tree holds one example of each rule of the listing: hidden and visible directories, a
    // hidden file, extensions in either case, another extension and a name wider than the list.
    fs::create_directories(root / "alpha" / "inner");
    fs::create_directories(root / "beta");
    fs::create_directories(root / ".hidden");
    Touch(root / "alpha" / "x.lst");
    Touch(root / "beta" / "y.lst");
    Touch(root / "beta" / "z.txt");
    Touch(root / "a.lst");
    Touch(root / "B.LST");
    Touch(root / "notes.txt");
    Touch(root / ".secret.lst");
    Touch(root / "sehr_langer_dateiname.lst");
    // The pipe's name fits the mask, so just its type can keep it out of the listing.
    ASSERT_EQ(::mkfifo((root / "pipe.lst").c_str(), 0600), 0);
  }
  void TearDown() override {
    platform::SetConsole(&h.console());
  }
  // Ends in a slash, the form in which FilePicker takes and returns paths.
  std::string Dir(const std::string& sub = "") const {
    std::string p = root.string() + "/";
    if (!sub.empty()) p += sub + "/";
    return p;
  }
  // Down presses that take the list from its first entry to the named one.
  int DownsTo(const std::string& path, const std::string& mask, const std::string& entry) {
    // The list starts on entry 1, so entry i is i - 1 presses away. This refills the shared
    // listing, which later FileListEntry calls then read.
    const int n = BuildFileListing(path, mask);
    for (int i = 1; i <= n; ++i)
      if (FileListEntry(i) == entry) return i - 1;
    // ADD_FAILURE records the miss and carries on, which an int function needs: the ASSERT macros
    // return without a value.
    ADD_FAILURE() << entry << " is not listed in " << path;
    return 0;
  }
  void Downs(int n) {
    for (int i = 0; i < n; ++i) console.Push(KeyDown);
  }
  // The list's rows as the screen showed them at wait w (-1: the last).
  std::vector<std::string> ListRows(int w = -1) const {
    const auto& s = w < 0 ? console.screens.back() : console.screens[static_cast<std::size_t>(w)];
    std::vector<std::string> rows;
    for (int r = kListRow; r < kListRow + 9; ++r)
      rows.push_back(s[static_cast<std::size_t>(r - 1)].substr(kListColumn - 1, kListWidth));
    return rows;
  }
  // Pads to the list's width. The text may have at most 13 characters, as the unsigned difference
  // would wrap round for a longer one.
  static std::string Cell(const std::string& text) { return text + std::string(kListWidth - text.size(), ' '); }

  testing::Harness h;
  SteppingConsole console;
  // Must stand before root, which is initialised from its path; members are built in the order of
  // declaration.
  testing::TempDir temp;
  fs::path root{temp.path()};
};

TEST_F(FilePickerTest, ListingHasDirectoriesFirstThenMatchingFiles) {
  const int n = BuildFileListing(Dir(), "*.LST");
  std::vector<std::string> entries;
  for (int i = 1; i <= n; ++i) entries.push_back(FileListEntry(i));
  // An ASSERT, because the iterators four entries in need a list at least that long. Four
  // directories and four files make eight; *.LST also takes the lower-case names.
  ASSERT_EQ(n, 8);
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.begin() + 4),
            (std::set<std::string>{"./", "../", "alpha/", "beta/"}));
  // Hidden files are listed, hidden directories, pipes and other masks are not.
  EXPECT_EQ(std::set<std::string>(entries.begin() + 4, entries.end()),
            (std::set<std::string>{".secret.lst", "B.LST", "a.lst", "sehr_langer_dateiname.lst"}));

  EXPECT_EQ(BuildFileListing(Dir("alpha/inner"), "*.LST"), 2);  // only . and ..
  struct Case {
    const char* name;
    std::string path;
  };
  const Case empty[] = {
      {"a path that does not exist", Dir("fehlt")},
      {"a file instead of a directory", Dir() + "a.lst/"},
  };
  for (const Case& c : empty) {
    EXPECT_EQ(BuildFileListing(c.path, "*.*"), 0) << c.name;
    // An empty listing still has a text at index 0, which is no entry.
    EXPECT_EQ(FileListEntry(0), "<no files>") << c.name;
  }
}

TEST_F(FilePickerTest, ListingStopsAtFiveHundredEntries) {
  fs::create_directories(root / "viele");
  // Starting at 1000 gives each name the same 9 characters, as in f1000.lst, so the length at
  // entry 500 shows that a whole file name is stored there. With . and .. there are 522 candidates
  // for 500 places.
  for (int i = 0; i < 520; ++i) Touch(root / "viele" / ("f" + std::to_string(1000 + i) + ".lst"));
  EXPECT_EQ(BuildFileListing(Dir("viele"), "*.LST"), 500);
  EXPECT_EQ(FileListEntry(500).size(), 9u);
  // Past the end comes an empty string, not the text of an empty listing.
  EXPECT_EQ(FileListEntry(501), "");
}

TEST_F(FilePickerTest, PathsAreNormalised) {
  const std::string cwd = platform::dos::CurrentDirectory();
  struct Case {
    std::string typed, want;
  };
  // The first . or .. ends the path and what follows is dropped: /a/b/../c/ gives /a/, not /a/c/.
  // At the root .. stays at the root. A relative or empty path is taken from the current
  // directory, whose name already ends in a slash.
  const Case cases[] = {
      {"/a/b", "/a/b/"},
      {"/a/b/", "/a/b/"},
      {"/a//b///", "/a/b/"},
      {"/a/b/../", "/a/"},
      {"/a/b/..", "/a/"},
      {"/a/b/../c/", "/a/"},
      {"/a/./b/", "/a/"},
      {"/./", "/"},
      {"/../", "/"},
      {"/", "/"},
      {"", cwd},
      {"daten", cwd + "daten/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalisePickerPath(c.typed), c.want) << c.typed;
}

TEST_F(FilePickerTest, DialogShowsItsPartsAndEscRestores) {
  std::string path = Dir();
  std::string name = "*.LST";
  console.Push(KeyEsc);
  EXPECT_FALSE(FilePicker(path, name, "Ausgabe", kLeft, kTop, false));
  EXPECT_EQ(path, Dir());
  EXPECT_EQ(name, "");  // a mask is not given back

  const auto& s = console.screens[0];
  EXPECT_NE(s[kTop - 1].find(" Ausgabe "), std::string::npos);
  // Row and column are both 0-based here: kTop + 1 = 7 is screen row 8 and kLeft + 1 = 24 is
  // column 25. The 28 characters are 6 of prompt and 22 of path.
  EXPECT_EQ(s[kTop + 1].substr(kLeft + 1, 28), "Pfad: " + PadRight(Dir().substr(0, 22), 22));
  EXPECT_EQ(s[kTop + 5].substr(kLeft + 17, 11), "Dateiname: ");
  // Name and extension are separate fields: 8 cells, the point, then 4 cells.
  EXPECT_EQ(s[kTop + 7].substr(kLeft + 17, 13), "*       .LST ");
  const auto rows = ListRows(0);
  EXPECT_EQ(rows[0], Cell("./"));
  EXPECT_EQ(rows[1], Cell("../"));
  EXPECT_EQ(rows[7], "sehr_langer_d");  // cut to the column
  EXPECT_EQ(rows[8], Cell(""));
  EXPECT_EQ(ScreenAttr(kListRow, kListColumn), 0x07);  // gone again: screen as before
  EXPECT_EQ(ActiveWindow(), nullptr);
  // The dialog shares the key map and FieldOptions with the other entry fields, so after it closes
  // both must be as InitEntryFields left them.
  EXPECT_EQ(EditKeyMap, &StandardEditKeys);
  EXPECT_TRUE(FieldOptions.insertAtStart);
  EXPECT_EQ(FieldOptions.visibleWidth, 0);

  // A plain name comes back as it was.
  name = "KURS.LST";
  console.Push(KeyEsc);
  EXPECT_FALSE(FilePicker(path, name, "Ausgabe", kLeft, kTop, false));
  EXPECT_EQ(name, "KURS.LST");
}

TEST_F(FilePickerTest, WalkUpIntoAnotherDirectoryAndChooseAFile) {
  std::string path = Dir("alpha");
  std::string name = "*.LST";
  console.Push(KeyShiftTab);  // name field -> list
  // One run of Downs per directory, each counted from the top, because the list starts at its
  // first entry again when a directory is entered. The three directories are worked out beforehand
  // since the keys are queued in one go.
  Downs(DownsTo(Dir("alpha"), "*.LST", "../"));
  console.Push(KeyEnter);
  Downs(DownsTo(Dir(), "*.LST", "beta/"));
  console.Push(KeyEnter);
  Downs(DownsTo(Dir("beta"), "*.LST", "y.lst"));
  console.Push(KeyEnter);
  ASSERT_TRUE(FilePicker(path, name, "Ausgabe", kLeft, kTop, false));
  EXPECT_EQ(path, Dir("beta"));
  EXPECT_EQ(name, "y.lst");
  // The directory shown after going up lists the parent's entries.
  bool sawParent = false;
  for (const auto& s : console.screens)
    if (s[kTop + 1].substr(kLeft + 1, 28) == "Pfad: " + PadRight(Dir().substr(0, 22), 22)) sawParent = true;
  EXPECT_TRUE(sawParent);
}

TEST_F(FilePickerTest, LongNamesAreChosenWhole) {
  std::string path = Dir();
  std::string name = "*.LST";
  console.Push(KeyShiftTab);
  Downs(DownsTo(Dir(), "*.LST", "sehr_langer_dateiname.lst"));
  console.Push(KeyEnter);
  ASSERT_TRUE(FilePicker(path, name, "Börse", kLeft, kTop, false));
  // The list shows 13 of the 25 characters, but the choice returns the stored entry and not the
  // text on the screen.
  EXPECT_EQ(name, "sehr_langer_dateiname.lst");
}

TEST_F(FilePickerTest, NameFieldReturn) {
  struct Case {
    const char* name;
    std::string given;
    std::vector<KeyCode> keys;
    bool want;
    std::string wantName;
  };
  // The mask is split at the point into the two fields. Typing rep replaces the * and keeps LST,
  // so Return gives rep.LST. A * or an empty name cannot be returned, so Return moves the focus
  // and the Esc behind it closes the dialog. LISTE has no point, so both fields start empty, yet
  // Esc gives the name back.
  const Case cases[] = {
      // Typed over the mask: replace on the first key, overwrite mode.
      {"a complete name ends the dialog", "*.LST", {0x1372, 0x1265, 0x1470, KeyEnter}, true, "rep.LST"},
      // "Z.024" typed where the mask says "*.025": the typed extension stands.
      {"a typed extension replaces the mask's", "*.025", {0x2C7A, 0x342E, 0x0B30, 0x0332, 0x0534, KeyEnter}, true,
       "z.024"},
      {"a wildcard moves on like Tab", "*.LST", {KeyEnter, KeyEsc}, false, ""},
      {"an empty name part moves on like Tab", "*.LST", {KeyHome, KeyCtrlEnd, KeyEnter, KeyEsc}, false, ""},
      {"a name without a point has neither part", "LISTE", {KeyEnter, KeyEsc}, false, "LISTE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Dir();
    std::string name = c.given;
    for (KeyCode k : c.keys) console.Push(k);
    EXPECT_EQ(FilePicker(path, name, "Ausgabe", kLeft, kTop, false), c.want);
    EXPECT_EQ(name, c.wantName);
    EXPECT_EQ(path, Dir());
    // Esc being used up shows that Return moved on instead of closing the dialog.
    EXPECT_EQ(console.KeysLeft(), 0u);
  }
  // After the wildcard's Return the path field has the focus: its prompt is edited.
  EXPECT_EQ(console.screens[console.screens.size() - 1][kTop + 7].substr(kLeft + 17, 9), "        .");
}

TEST_F(FilePickerTest, ExtensionFieldChangesTheListing) {
  std::string path = Dir("beta");
  std::string name = "*.LST";
  console.Push(KeyTab);  // name -> extension
  console.Type("txt");
  console.Push(KeyTab);  // extension -> path, relisted for *.txt
  console.Push(KeyTab);  // path -> list
  // The new list is ./, ../ and z.txt, so two Downs reach the file. Under the old mask the third
  // entry would have been y.lst.
  console.Push({KeyDown, KeyDown, KeyEnter});
  // With true as the last argument Tab stops at the extension field; the tests that pass false go
  // from the name straight to the path.
  ASSERT_TRUE(FilePicker(path, name, "Ausgabe", kLeft, kTop, true));
  EXPECT_EQ(name, "z.txt");
  EXPECT_EQ(console.screens[1][kTop + 7].substr(kLeft + 17, 13), "*       .LST ");
}

TEST_F(FilePickerTest, TypedPaths) {
  struct Case {
    const char* name;
    std::string typed;
    std::string wantShown;  // first 22 characters of the path after the edit
    // Counts the directory entries too: alpha has ./, ../, inner/ and x.lst, which makes 4. The
    // list shows nine rows, so a larger count could not be checked this way.
    int wantEntries;
  };
  const Case cases[] = {
      {"a missing directory lists nothing", Dir("fehlt"), Dir("fehlt"), 0},
      {"two dots go to the parent", Dir("alpha/inner") + "..", Dir("alpha"), 4},
      {"a dot stays", Dir("beta") + "./", Dir("beta"), 3},
      {"repeated separators merge", root.string() + "//beta//", Dir("beta"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.screens.clear();
    std::string path = Dir();
    std::string name = "*.LST";
    console.Push({KeyTab, 0x1519});  // to the path field, Ctrl+Y empties it
    console.Type(c.typed);
    console.Push(KeyTab);  // to the list
    console.Push(KeyEsc);
    EXPECT_FALSE(FilePicker(path, name, "Ausgabe", kLeft, kTop, false));
    EXPECT_EQ(path, Dir());  // Esc leaves the caller's path as it was
    const auto& s = console.screens.back();
    EXPECT_EQ(s[kTop + 1].substr(kLeft + 1, 28), "Pfad: " + PadRight(c.wantShown.substr(0, 22), 22));
    const auto rows = ListRows();
    int shown = 0;
    for (const auto& r : rows)
      if (r != Cell("")) ++shown;
    EXPECT_EQ(shown, c.wantEntries);
  }
}

TEST_F(FilePickerTest, EmptyListChoosesNothing) {
  std::string path = Dir("fehlt");
  std::string name = "*.LST";
  // Shift+Tab goes back from the name to the list, where Return finds no entry and rings the bell.
  // The dialog stays open, so Tab and Esc are still read.
  console.Push({KeyShiftTab, KeyEnter, KeyTab, KeyEsc});
  EXPECT_FALSE(FilePicker(path, name, "Ausgabe", kLeft, kTop, false));
  EXPECT_EQ(console.Bells(), 1);
  EXPECT_EQ(console.KeysLeft(), 0u);
}

TEST_F(FilePickerTest, LongPathsSurviveTheField) {
  // A directory whose absolute path is longer than the 128-character field.
  fs::path deep = root;
  while (deep.string().size() <= 140) deep /= std::string(30, 'd');
  fs::create_directories(deep);
  Touch(deep / "tief.lst");
  const std::string start = deep.string() + "/";
  ASSERT_GT(start.size(), 128u);
  std::string path = start;
  std::string name = "*.LST";
  // The path field holds fewer characters than this path has. Passing through it without an edit
  // must therefore keep the full path, or the list would be empty and the choice would fail.
  console.Push({KeyTab, KeyTab});  // through the path field untouched
  Downs(DownsTo(start, "*.LST", "tief.lst"));
  console.Push(KeyEnter);
  ASSERT_TRUE(FilePicker(path, name, "Ausgabe", kLeft, kTop, false));
  EXPECT_EQ(path, start);
  EXPECT_EQ(name, "tief.lst");

  // A path of exactly 128 characters typed into the field.
  fs::path exact = root / "e";
  const std::size_t want = 127;  // plus the separator the picker adds
  // Fills the last component with e until the path has 127 characters. With a root of 18
  // characters, /e makes 20 and 107 more are added. The root has to be short enough for this, as
  // the unsigned difference cannot go below zero.
  exact = fs::path(exact.string() + std::string(want - exact.string().size(), 'e'));
  fs::create_directories(exact);
  Touch(exact / "ende.lst");
  const std::string typed = exact.string() + "/";
  ASSERT_EQ(typed.size(), 128u);
  path = Dir();
  name = "*.LST";
  console.Push({KeyTab, 0x1519});
  console.Type(typed);
  console.Push(KeyTab);
  // The file is found just when the field took the full 128 characters: one lost would name a
  // directory that does not exist.
  Downs(DownsTo(typed, "*.LST", "ende.lst"));
  console.Push(KeyEnter);
  ASSERT_TRUE(FilePicker(path, name, "Ausgabe", kLeft, kTop, false));
  EXPECT_EQ(path, typed);
  EXPECT_EQ(name, "ende.lst");
}

}  // namespace
}  // namespace kurvan::tui
