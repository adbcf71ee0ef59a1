/*
 * Runs a modal dialog in which a file name is typed or picked, and keeps the directory listing
 * behind it. Setup opens the windows and builds the first listing, Loop passes the focus from part
 * to part, and Teardown closes the windows and puts back the editor and window switches. The
 * listing in g_entries is shared by the dialog, the list window and the public functions. Its slot
 * 0 also carries the chosen name from Loop to Run, and since BuildFileListing overwrites that
 * slot, no listing may be built between the two.
 */
#include "tui/filepicker.h"

#include <vector>

#include "platform/dosfile.h"
#include "tui/entry.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::tui {

namespace {

namespace dos = platform::dos;

// Directories and files count together towards this limit.
constexpr int kMaxEntries = 500;
constexpr int kNameLength = 8, kExtensionLength = 3, kPathLength = 128, kPathShown = 22;

// The dialog's own colours.
constexpr std::uint8_t kTextAttr = 0x0E, kFieldAttr = 0x6E, kTitleAttr = 0x67,
                       kHighlightAttr = 0x0F, kShadowAttr = 0x66;

// Has to be defined before g_entries, whose initialiser copies it: within one source file such
// objects are initialised in the order of their definition.
const std::string kNoFiles = "<no files>";

// Slot 0 and the entries of the current listing; kept for the program's run.
std::vector<std::string> g_entries(1, kNoFiles);
// Number of entries without slot 0, so g_entries holds g_count + 1 strings and entry i stands in
// slot i.
int g_count = 0;

void ListSource(std::string& text, int i) { text = FileListEntry(i); }

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Tab and Shift+Tab end an edit like Return; the other keys keep their commands.
EditKeyMapping g_fieldKeys = StandardEditKeys;
// Both keys come back as Accept, so the command alone does not tell them from Return; Loop looks
// at LastEditKey for that.
EditCommand PickerKeys(KeyCode key) {
  if (key == KeyTab || key == KeyShiftTab) return EditCommand::Accept;
  return g_fieldKeys(key);
}

enum class Focus { Name, Extension, Path, List };

class Dialog {
 public:
  Dialog(std::string& path, std::string& name, std::string_view title, int left, int top,
         bool withExtension)
      : path_(path),
        name_(name),
        title_(title),
        left_(left),
        top_(top),
        withExtension_(withExtension),
        enteredPath_(path),
        enteredName_(name) {}

  // Teardown also runs when a window could not be opened, so the switches changed by Setup are put
  // back on each way out. That failure gives the same result as Esc.
  bool Run() {
    Setup();
    bool ok = main_ != nullptr && list_ != nullptr;
    if (ok) ok = Loop();
    Teardown();
    if (ok) {
      name_ = g_entries[0];  // path_ already holds the directory shown
    } else {
      path_ = enteredPath_;
      name_ = HasWildcard(enteredName_) ? std::string() : enteredName_;
    }
    return ok;
  }

 private:
  void Setup() {
    // The mapping in force is kept twice: savedKeys_ for Teardown, g_fieldKeys for PickerKeys to
    // pass on the keys it does not handle. g_fieldKeys must be set before PickerKeys is installed.
    savedKeys_ = EditKeyMap;
    g_fieldKeys = savedKeys_;
    EditKeyMap = PickerKeys;
    savedInsert_ = FieldOptions.insertAtStart;
    savedVisible_ = FieldOptions.visibleWidth;
    FieldOptions.insertAtStart = false;
    savedDefaults_ = WindowDefaults;
    WindowDefaults.zoom = false;
    WindowDefaults.zoomSound = false;

    // From here on the caller's path is changed in place; Run puts enteredPath_ back if the dialog
    // fails or is cancelled.
    path_ = NormalisePickerPath(path_);
    SplitName(enteredName_);
    BuildFileListing(path_, Mask());
    listedMask_ = Mask();

    // Only the main window gets the shadow: both settings are put back before the list window is
    // created.
    WindowDefaults.shadow = true;
    WindowDefaults.shadowAttr = kShadowAttr;
    std::string title = " " + title_ + " ";
    if (NewTextWindow(main_, left_, top_, left_ + 31, top_ + 16, true, true, false, kTextAttr,
                      kTextAttr, kTitleAttr, title) &&
        !ShowWindow(main_))
      FreeWindow(main_);
    WindowDefaults.shadow = savedDefaults_.shadow;
    WindowDefaults.shadowAttr = savedDefaults_.shadowAttr;
    if (main_ == nullptr) return;

    WritePath();
    // The field starts at left + 18 and takes 8 cells up to left + 25, the dot stands at left + 26
    // and the extension starts at left + 27. Loop uses the same columns.
    Write("Dateiname: ", top_ + 6, left_ + 18);
    Write(namePart_, top_ + 8, left_ + 18);
    Write(".", top_ + 8, left_ + 26);
    Write(extension_, top_ + 8, left_ + 27);

    // Created after the texts of the main window, because it lies on top of that window.
    if (NewTextWindow(list_, left_ + 2, top_ + 4, left_ + 16, top_ + 14, true, true, false,
                      kFieldAttr, kFieldAttr, kFieldAttr, "") &&
        !ShowWindow(list_))
      FreeWindow(list_);
    if (list_ != nullptr) RedrawPickList(list_, ListSource, 1, 1, g_count);
  }

  void Teardown() {
    // HideWindow is not told which window to hide, so the windows go in the reverse order of their
    // opening, each hidden before it is freed.
    if (list_ != nullptr) {
      HideWindow();
      FreeWindow(list_);
    }
    if (main_ != nullptr) {
      HideWindow();
      FreeWindow(main_);
    }
    EditKeyMap = savedKeys_;
    FieldOptions.insertAtStart = savedInsert_;
    FieldOptions.visibleWidth = savedVisible_;
    WindowDefaults.zoom = savedDefaults_.zoom;
    WindowDefaults.zoomSound = savedDefaults_.zoomSound;
  }

  // The name part is what stands before the first ".", the extension up to three
  // characters after the last one (none when a separator follows it).
  void SplitName(const std::string& name) {
    // "ARCHIVE01.TEXT" gives "ARCHIVE0" and "TEX". A name without a dot leaves both parts empty.
    namePart_.clear();
    extension_.clear();
    const auto first = name.find('.');
    if (first == std::string::npos) return;
    namePart_ = name.substr(0, std::min<std::size_t>(first, kNameLength));
    const auto last = name.rfind('.');
    if (name.find(kPathSeparator, last) == std::string::npos)
      extension_ = name.substr(last + 1, kExtensionLength);
  }

  std::string Mask() const { return namePart_ + "." + extension_; }

  void Write(std::string_view text, int row, int column) const {
    ScreenWrite(text, row, column, MapAttr(kTextAttr));
  }

  // Shows the first 22 characters; the padding wipes out the rest of a longer path shown before.
  void WritePath() const {
    Write("Pfad: " + PadRight(path_.substr(0, kPathShown), kPathShown), top_ + 2, left_ + 2);
  }

  // Runs the focus loop; false when the dialog was cancelled.
  bool Loop() {
    Focus focus = Focus::Name;
    for (;;) {
      bool done = false;
      switch (focus) {
        case Focus::Name:
        case Focus::Extension: {
          const bool isName = focus == Focus::Name;
          std::string& part = isName ? namePart_ : extension_;
          bool escaped = false;
          EditLine("", top_ + 8, left_ + (isName ? 18 : 27), isName ? kNameLength : kExtensionLength,
                   MapAttr(kTextAttr), MapAttr(kFieldAttr), MapAttr(kTextAttr), escaped, part);
          // Taken right after the edit, since the next EditLine call replaces it.
          const KeyCode key = LastEditKey;
          // A name typed with its extension ("Z.024") keeps it instead of gaining the mask's.
          if (const auto dot = namePart_.find('.'); isName && dot != std::string::npos) {
            // The dot is inside the name, so dot + 1 is at most its length and substr stays in
            // range; a name ending in the dot empties the extension.
            extension_ = namePart_.substr(dot + 1, kExtensionLength);
            namePart_.resize(dot);
          }
          Write(PadRight(namePart_, kNameLength), top_ + 8, left_ + 18);
          Write(PadRight(extension_, kExtensionLength), top_ + 8, left_ + 27);
          if (escaped) return false;
          // Return takes the typed name only if it has a name part and no wildcard in either part.
          // Otherwise the text serves as a mask and the focus moves on, as with Tab.
          const bool complete = !namePart_.empty() && !HasWildcard(namePart_) && !HasWildcard(extension_);
          if (key == KeyShiftTab) {
            focus = isName ? Focus::List : Focus::Name;
          } else if (key != KeyTab && complete) {
            g_entries[0] = Mask();
            done = true;
          } else {
            focus = isName && withExtension_ ? Focus::Extension : Focus::Path;
          }
          break;
        }
        case Focus::Path: {
          // A copy is edited, so that the result can be compared with the path whose listing is on
          // display.
          std::string typed = path_;
          bool escaped = false;
          FieldOptions.visibleWidth = kPathShown;
          EditLine("Pfad: ", top_ + 2, left_ + 2, kPathLength, MapAttr(kTextAttr),
                   MapAttr(kFieldAttr), MapAttr(kTextAttr), escaped, typed);
          FieldOptions.visibleWidth = savedVisible_;
          const KeyCode key = LastEditKey;
          if (escaped) return false;
          // A path longer than the field comes back cut; untouched, it stays whole.
          if (path_.size() > static_cast<std::size_t>(kPathLength) &&
              typed == path_.substr(0, kPathLength))
            typed = path_;
          const std::string changed = NormalisePickerPath(typed);
          // The normalised forms are compared: adding a second separator to the end of the path
          // does not cause a new listing.
          const bool rebuild = changed != path_;
          path_ = changed;
          WritePath();
          if (rebuild) Rebuild();
          if (key == KeyShiftTab)
            focus = withExtension_ ? Focus::Extension : Focus::Name;
          else
            focus = Focus::List;
          break;
        }
        case Focus::List: {
          MenuKey key = 0;
          // The keys that end the list are Tab (9), Return (13) and Esc (27). After the tests for
          // 27 and 9, Return is what remains.
          RunPickList(list_, ListSource, current_, row_, g_count, kHighlightAttr,
                      MakeMenuKeySet({9, 13, 27}), key, true);
          if (key == 27) return false;
          if (key == 9) {
            focus = Focus::Name;
          } else if (g_count > 0) {
            g_entries[0] = g_entries[static_cast<std::size_t>(current_)];
            done = true;
          } else {
            ErrorBeep();  // nothing to choose in an empty list
          }
          break;
        }
      }
      // Directory entries carry a trailing separator, which is how they are told from files here.
      // A typed name containing a separator takes this way too. The focus stays where it was.
      if (done && g_entries[0].find(kPathSeparator) != std::string::npos) {
        // A directory: move into it.
        path_ = NormalisePickerPath(path_ + g_entries[0]);
        g_entries[0] = kNoFiles;
        Rebuild();
        continue;
      }
      // Has to come before the mask test: a rebuild would overwrite the choice in slot 0.
      if (done) return true;
      // The mask changes when the name or extension was edited, for instance from "*.LST" to
      // "*.TXT"; the list then has to follow.
      if (Mask() != listedMask_) Rebuild();
    }
  }

  void Rebuild() {
    // The new listing may be shorter than the old one, so the old position could lie beyond its
    // end.
    current_ = 1;
    row_ = 1;
    WritePath();
    BuildFileListing(path_, Mask());
    listedMask_ = Mask();
    ClearWindow();
    RedrawPickList(list_, ListSource, current_, row_, g_count);
  }

  std::string& path_;
  std::string& name_;
  std::string title_;
  int left_, top_;
  bool withExtension_;
  // Copies made at construction, needed because path_ and name_ refer to the caller's strings.
  const std::string enteredPath_, enteredName_;
  // listedMask_ is the mask of the listing on display; Loop compares it with Mask() to see whether
  // the listing is out of date.
  std::string namePart_, extension_, listedMask_;
  int current_ = 1, row_ = 1;
  TextWindow* main_ = nullptr;
  TextWindow* list_ = nullptr;
  EditKeyMapping savedKeys_ = StandardEditKeys;
  bool savedInsert_ = true;
  int savedVisible_ = 0;
  WindowDefaultsData savedDefaults_;
};

}  // namespace

// An index outside 0 ... g_count gives an empty string. The reference points into g_entries, so it
// must not be used after the next BuildFileListing.
const std::string& FileListEntry(int i) {
  static const std::string none;
  if (i < 0 || i > g_count) return none;
  return g_entries[static_cast<std::size_t>(i)];
}

// Reads the directory twice, first for the subdirectories, whatever the mask, then for the files
// matching it. If the directories reach the limit, no file is listed.
int BuildFileListing(const std::string& path, const std::string& mask) {
  g_entries.assign(1, std::string());
  g_count = 0;
  std::vector<dos::DirEntry> found;
  dos::ListDirectory(path, "*.*", dos::kAttrDirectory, found);
  for (const auto& e : found) {
    if (g_count >= kMaxEntries) break;
    if (e.attr != dos::kAttrDirectory) continue;  // hidden directories stay out
    g_entries.push_back(e.name + kPathSeparator);
    ++g_count;
  }
  dos::ListDirectory(path, mask, dos::kAttrHidden, found);
  constexpr std::uint8_t kFileBits = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrArchive;
  for (const auto& e : found) {
    if (g_count >= kMaxEntries) break;
    // Hidden, read-only and archive files are listed; an entry with any further attribute bit is
    // skipped.
    if ((e.attr & ~kFileBits) != 0) continue;
    g_entries.push_back(e.name);
    ++g_count;
  }
  if (g_count == 0) g_entries[0] = kNoFiles;
  return g_count;
}

std::string NormalisePickerPath(std::string_view typed) {
  std::string path(typed);
  // Nothing is put between the two parts, so the current directory has to end in a separator. An
  // empty text gives the current directory itself.
  if (path.empty() || path[0] != kPathSeparator) path = dos::CurrentDirectory() + path;
  // Added even if one is there, since the merge below removes doubles. It also lets a path ending
  // in "/.." match the "/../" pattern.
  path += kPathSeparator;
  std::string merged;
  for (char c : path)
    if (c != kPathSeparator || merged.empty() || merged.back() != kPathSeparator)
      merged.push_back(c);
  path = merged;
  // "/A/B/../" is cut to "/A/B", whose last separator is at index 2, which gives "/A/". For "/../"
  // nothing is left before the match, and the result is "/".
  if (auto up = path.find("/../"); up != std::string::npos) {
    path.resize(up);
    const auto parent = path.rfind(kPathSeparator);
    // Going up from the root stays at the root.
    path = parent == std::string::npos ? std::string(1, kPathSeparator) : path.substr(0, parent + 1);
  }
  // Keeps the first separator of the match: "/A/./" becomes "/A/".
  if (auto here = path.find("/./"); here != std::string::npos) path.resize(here + 1);
  return path;
}

bool FilePicker(std::string& path, std::string& name, std::string_view title, int left,
                int top, bool withExtension) {
  Dialog dialog(path, name, title, left, top, withExtension);
  return dialog.Run();
}

}  // namespace kurvan::tui
