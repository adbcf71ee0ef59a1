/*
 * Shows help topics from a file or from a block in memory as framed, paged windows over the
 * running program. A source is opened first; ShowHelpTopic then displays a topic through
 * ShowHelpPage, which locates the text, splits it into pages and handles the keys, and it repeats
 * as long as the index has left a new topic in HelpRequest. The keyboard hook on vector 16h brings
 * the same display up from wherever the program waits for a key. When a chart is on the screen,
 * its graphics mode is left for the display and set again afterwards.
 */
#include "help/help.h"

#include <new>

#include "charts/graph.h"
#include "dos/programfile.h"
#include "platform/bytes.h"
#include "platform/exitchain.h"
#include "platform/memory.h"
#include "platform/vectors.h"
#include "tui/menus.h"
#include "tui/picklist.h"
#include "tui/strings.h"
#include "tui/windows.h"

namespace kurvan::help {

HelpColourSet HelpColours = kHelpColoursInitial;
HelpColourSet HelpMonoColours = kHelpMonoColoursInitial;
// Carries the index's answer from ShowHelpPage back to the loop in ShowHelpTopic.
std::int16_t HelpRequest = kNoHelpRequest;
HelpSource* HelpFile = nullptr;
HelpSource* HelpIndexSource = nullptr;
bool HelpShownInGraphics = false;

namespace {

constexpr std::size_t kHotKeyStackSize = 2000;

// State of the keyboard hook. The source is only pointed to and must stay open while the hook can
// use it.
struct HotKeyState {
  bool installed = false;
  bool busy = false;
  // Stays set after RemoveHelpKey, so that installing the key again does not enter the end routine
  // twice.
  bool inExitChain = false;
  tui::KeyCode key = tui::KeyAltH;
  HelpSource* source = nullptr;
  void* stack = nullptr;
};
HotKeyState g_hotKey;
// The keyboard service the hook replaced; the hook passes calls on to it.
platform::Vector g_previousKeyboard = nullptr;

// The object is constructed in memory from GetMem, so it has to be released through FreeSource and
// never with delete. Returns null when memory is short.
HelpSource* NewSource() {
  if (platform::MaxAvail() < sizeof(HelpSource)) return nullptr;
  platform::SoftFailScope soft;
  void* p = platform::GetMem(sizeof(HelpSource));
  return p ? new (p) HelpSource() : nullptr;
}

// Also accepts a half-built source, as the failure paths of the open functions need: buffer and
// file are released only if they were obtained. A store in memory is left alone, since it belongs
// to the caller.
void FreeSource(HelpSource*& source) {
  if (!source) return;
  // The size must match the one reserved in OpenHelpFile, which takes one byte when the header
  // asks for none.
  if (source->buffer) platform::FreeMem(source->buffer, source->BufferSize() ? source->BufferSize() : 1);
  if (source->file.IsOpen()) platform::dos::Close(source->file);
  source->~HelpSource();
  platform::FreeMem(source, sizeof(HelpSource));
  source = nullptr;
}

// Colours and frame are copied here, so later changes to the global settings do not affect a
// source already open. Rows count inclusively: top 3 and bottom 23 give a height of 21.
void Place(HelpSource* s, int left, int top, int bottom) {
  s->left = static_cast<std::uint8_t>(left);
  s->top = static_cast<std::uint8_t>(top);
  s->height = static_cast<std::uint8_t>(bottom - top + 1);
  s->colours = HelpColours;
  s->monoColours = HelpMonoColours;
  s->frame = tui::BorderChars;
}

bool SignatureOk(const HelpSource* s) {
  for (int i = 0; i < 4; ++i)
    if (s->header[static_cast<std::size_t>(i)] != kHelpSignature[i]) return false;
  return true;
}

// The text of a topic: a view into the store or into the topic buffer, ending at its
// first 0 or at the end of what could be read.
bool LocateText(HelpSource* s, int topic, const std::uint8_t*& text, std::size_t& length) {
  if (topic < 1 || topic > s->TopicCount()) return false;
  // After the header come the names, then one four-byte offset per topic. With 10 topics and names
  // of 20 bytes, the offset of topic 3 lies 200 + 8 bytes behind the header. The position depends
  // on the topic count, so a count lowered for the index must be put back before this runs.
  const std::size_t entry = kHelpHeaderSize + static_cast<std::size_t>(s->TopicCount()) * s->NameSize() +
                            static_cast<std::size_t>(topic - 1) * 4;
  std::uint32_t offset;
  std::size_t available;
  if (s->inMemory) {
    if (entry + 4 > s->storeSize) return false;
    offset = platform::Get32(s->store + entry);
    // An offset with all bits set marks a topic without text; one beyond the store is refused as
    // well.
    if (offset == 0xFFFFFFFFu || offset >= s->storeSize) return false;
    text = s->store + offset;
    available = s->storeSize - offset;
  } else {
    std::uint8_t raw[4];
    std::size_t got = 0;
    if (platform::dos::Seek(s->file, entry) != platform::dos::kOk) return false;
    if (platform::dos::Read(s->file, raw, 4, &got) != platform::dos::kOk || got < 4) return false;
    offset = platform::Get32(raw);
    if (offset == 0xFFFFFFFFu || !s->buffer || s->BufferSize() == 0) return false;
    if (platform::dos::Seek(s->file, offset) != platform::dos::kOk) return false;
    got = 0;
    // The topic replaces whatever the buffer held, so a text located earlier in the same file
    // source is no longer valid. A topic longer than the buffer is cut at its end.
    if (platform::dos::Read(s->file, s->buffer, s->BufferSize(), &got) != platform::dos::kOk || got == 0)
      return false;
    text = s->buffer;
    available = got;
  }
  length = 0;
  while (length < available && text[length] != 0) ++length;
  return true;
}

// Chooses by text mode: 0, 2 and 7 are the monochrome ones, 1 and 3 the coloured ones. Any other
// mode gives null, and the callers then show nothing.
const HelpColourSet* ColourSetForMode(const HelpSource* s) {
  switch (tui::ReadVideoMode()) {
    case 0:
    case 2:
    case 7:
      return &s->monoColours;
    case 1:
    case 3:
      return &s->colours;
    default:
      return nullptr;
  }
}

void SetFrame(const std::array<std::uint8_t, 6>& f) { tui::SetBorderChars(f[5], f[4], f[3], f[2], f[1], f[0]); }

// When several switches are on, the lowest one decides: the first and third together give colour
// 3, not 5.
std::uint8_t PageAttr(const std::array<bool, 3>& sw, const HelpColourSet& c) {
  if (sw[0]) return c[3];
  if (sw[1]) return c[4];
  if (sw[2]) return c[5];
  return c[1];
}

// Starts from the switches stored with the page, so a highlight opened on an earlier page
// continues here.
void DrawPage(const HelpSource* s, const std::uint8_t* text, const HelpPage& page, const HelpColourSet& c) {
  tui::ClearWindow();
  std::array<bool, 3> sw = page.switches;
  std::uint8_t attr = PageAttr(sw, c);
  const int lastRow = s->height - 2;
  // One column stays blank inside each side of the frame: a width of 40 leaves columns 2 to 37 for
  // text.
  const int lastColumn = s->Width() - 3;
  int row = 1, column = 2;
  for (std::size_t i = page.start; i < page.end; ++i) {
    const std::uint8_t b = text[i];
    // The form feed that closed a page lies within its range and must not be drawn.
    if (b == 0 || b == 12) break;
    if (b >= 1 && b <= 3) {
      sw[b - 1u] = !sw[b - 1u];
      attr = PageAttr(sw, c);
    } else if (b == 13) {
      ++row;
      column = 2;
    } else {
      // Text is cut at the margin, not wrapped. The column still advances, and a carriage return
      // brings the output back into view.
      if (column <= lastColumn && row <= lastRow)
        tui::WindowWrite(std::string_view(reinterpret_cast<const char*>(&text[i]), 1), row, column, attr);
      ++column;
    }
  }
}

void DrawIndicator(const HelpSource* s, int page, int pages, std::uint8_t titleAttr) {
  const std::string indicator = HelpPageIndicator(page, pages);
  // The last column before the lower right corner. With left 1 and width 40 that is 39, and the 28
  // characters of the long indicator start at 12.
  const int end = s->left + s->Width() - 2;
  const int start = end - static_cast<int>(indicator.size()) + 1;
  if (start < s->left + 1) {
    // Too narrow for both parts: the key hint alone, if it fits.
    const std::string keys = HelpPageIndicator(1, 1);
    const int keysStart = end - static_cast<int>(keys.size()) + 1;
    if (keysStart >= s->left + 1) tui::ScreenWrite(keys, s->top + s->height - 1, keysStart, titleAttr);
    return;
  }
  tui::ScreenWrite(indicator, s->top + s->height - 1, start, titleAttr);
}

int g_graphMode = 0;
int g_graphDriver = 0;
bool g_leftGraphics = false;  // this display switched a chart's graphics mode off

void LeaveGraphics() {
  int mode = 0;
  charts::detectgraph(g_graphDriver, mode);
  if (g_graphDriver == charts::EGA || g_graphDriver == charts::HercMono) charts::setvisualpage(0);
  // The mode has to be read while graphics is still on, because ResumeGraphics needs it to return
  // to the same one.
  g_graphMode = charts::getgraphmode();
  charts::restorecrtmode();
  tui::CurrentAttr = 7;
  tui::ClearWindow();
  g_leftGraphics = true;
  HelpShownInGraphics = true;
}

// Back to the chart's graphics mode. HelpShownInGraphics stays set when the Esc that
// closed the topic is left waiting: the chart reads that Esc as a request to redraw and
// clears the flag then.
void ResumeGraphics(bool escWaiting) {
  // Does nothing unless LeaveGraphics ran, so the display can call it on every way out.
  if (!g_leftGraphics) return;
  g_leftGraphics = false;
  charts::setgraphmode(g_graphMode);
  if (g_graphDriver == charts::EGA || g_graphDriver == charts::HercMono) charts::setvisualpage(1);
  if (!escWaiting) HelpShownInGraphics = false;
}

// Puts back the window animation settings and the frame characters on every way out.
struct DisplaySettingsScope {
  // The member initialisers save the old values before the constructor body switches the animation
  // off.
  bool zoom = tui::WindowDefaults.zoom;
  bool zoomSound = tui::WindowDefaults.zoomSound;
  std::array<std::uint8_t, 6> border = tui::BorderChars;
  DisplaySettingsScope() {
    tui::WindowDefaults.zoom = false;
    tui::WindowDefaults.zoomSound = false;
  }
  ~DisplaySettingsScope() {
    tui::WindowDefaults.zoom = zoom;
    tui::WindowDefaults.zoomSound = zoomSound;
    tui::BorderChars = border;
  }
};

// Sees every call of the keyboard service but acts only on functions 00h and 10h, which wait for a
// key and remove it. While help is open, busy lets all calls through, so Alt H reaches the help
// window as an ordinary key instead of opening help inside help.
void HelpKeyHook(platform::Regs& r) {
  if (g_hotKey.busy || (r.ah() != 0x00 && r.ah() != 0x10) || !g_previousKeyboard) {
    if (g_previousKeyboard) g_previousKeyboard(r);
    return;
  }
  // The service overwrites AX with the key, so the original request is kept to be issued again
  // after help closes. The caller gets the next other key and never sees the hot key.
  const platform::Regs request = r;
  for (;;) {
    r = request;
    g_previousKeyboard(r);
    if (r.ax != g_hotKey.key) return;
    // Cleared at the end of each pass by the destructor, so the hot key works again for the
    // repeated request.
    struct Busy {
      Busy() { g_hotKey.busy = true; }
      ~Busy() { g_hotKey.busy = false; }
    } busy;
    ShowHelpTopic(g_hotKey.source, HelpContext);
  }
}

}  // namespace

// Only forgets the pointers; it closes no source and gives no vector back. It therefore belongs
// before the first open and before the key is installed.
void InitHelp() {
  HelpColours = kHelpColoursInitial;
  HelpMonoColours = kHelpMonoColoursInitial;
  HelpRequest = kNoHelpRequest;
  HelpFile = nullptr;
  HelpIndexSource = nullptr;
  HelpShownInGraphics = false;
  g_leftGraphics = false;
  g_hotKey = HotKeyState{};
  g_previousKeyboard = nullptr;
}

// Returns 0 or an error code: 203 stands for too little memory, 106 for a wrong signature, the
// rest come from the file calls. On every failure the source stays null and what was obtained so
// far is released.
int OpenHelpFile(const std::string& name, int left, int top, int bottom, HelpSource*& source) {
  source = nullptr;
  std::string fullName;
  if (!dos::FindProgramFile(name, fullName)) return platform::dos::kFileNotFound;
  HelpSource* s = NewSource();
  if (!s) return 203;
  if (int rc = platform::dos::Open(s->file, fullName, platform::dos::OpenMode::Read); rc != platform::dos::kOk) {
    FreeSource(s);
    return rc;
  }
  std::size_t got = 0;
  if (int rc = platform::dos::Read(s->file, s->header.data(), kHelpHeaderSize, &got); rc != platform::dos::kOk) {
    FreeSource(s);
    return rc;
  }
  if (got < kHelpHeaderSize) {
    FreeSource(s);
    return platform::dos::kReadPastEnd;
  }
  if (!SignatureOk(s)) {
    FreeSource(s);
    return 106;
  }
  // The buffer size comes from the header, so this can only follow the signature check. At least
  // one byte is reserved, which keeps a null buffer a sure sign of failure.
  const std::size_t bufferBytes = s->BufferSize() ? s->BufferSize() : 1;
  if (platform::MaxAvail() < bufferBytes) {
    FreeSource(s);
    return 203;
  }
  {
    platform::SoftFailScope soft;
    s->buffer = static_cast<std::uint8_t*>(platform::GetMem(bufferBytes));
  }
  if (!s->buffer) {
    FreeSource(s);
    return 203;
  }
  Place(s, left, top, bottom);
  s->open = true;
  source = s;
  return 0;
}

int OpenHelpStore(const std::uint8_t* store, std::size_t size, int left, int top, int bottom,
                  HelpSource*& source) {
  source = nullptr;
  HelpSource* s = NewSource();
  if (!s) return 203;
  if (!store || size < kHelpHeaderSize) {
    FreeSource(s);
    return platform::dos::kReadPastEnd;
  }
  std::copy(store, store + kHelpHeaderSize, s->header.begin());
  if (!SignatureOk(s)) {
    FreeSource(s);
    return 106;
  }
  // Only the header is copied. Topic texts are later read in place, so the store must outlive the
  // source; no buffer is needed.
  s->inMemory = true;
  s->store = store;
  s->storeSize = size;
  Place(s, left, top, bottom);
  source = s;
  return 0;
}

void CloseHelpSource(HelpSource*& source) {
  if (source == HelpFile) HelpFile = nullptr;
  if (source == HelpIndexSource) HelpIndexSource = nullptr;
  FreeSource(source);
}

int OpenProgramHelp() {
  HelpSource* source = nullptr;
  const int rc = OpenHelpFile("KURVAN.HLP", 1, 3, 23, source);
  if (rc != 0) return rc;
  // One source serves as program help, as index and for the hot key.
  HelpFile = source;
  HelpIndexSource = source;
  InstallHelpKey(source, tui::KeyAltH);
  return 0;
}

bool HelpAvailable() { return HelpFile != nullptr; }

// Splits at form feeds and after linesPerPage carriage returns. With two lines per page, the five
// bytes a, CR, b, CR, c give the ranges 0 to 4 and 4 to 5, the end excluded. Each page records the
// switches in force at its start, so it can be drawn without reading the pages before it.
std::vector<HelpPage> PaginateHelpText(const std::uint8_t* text, std::size_t length, int linesPerPage) {
  std::vector<HelpPage> pages;
  if (linesPerPage < 1) return pages;
  std::array<bool, 3> sw{};
  HelpPage current;
  int lines = 0;
  // Closes the page at the byte pos; false when the page limit stops the text.
  auto close = [&](std::size_t pos) {
    // Text after the last permitted page is dropped.
    if (static_cast<int>(pages.size()) >= kMaxHelpPages) return false;
    current.end = pos + 1;
    pages.push_back(current);
    current = HelpPage{};
    current.start = pos + 1;
    current.switches = sw;
    lines = 0;
    return true;
  };
  for (std::size_t pos = 0;; ++pos) {
    // The end of the data counts as a terminating 0, so the loop also ends for text without one.
    const std::uint8_t b = pos < length ? text[pos] : 0;
    if (b >= 1 && b <= 3) {
      sw[b - 1u] = !sw[b - 1u];
    } else if (b == 13) {
      if (++lines == linesPerPage && !close(pos)) break;
    } else if (b == 12) {
      // A form feed right at the start of a page, for example just after the line limit closed the
      // previous one, is skipped instead of producing an empty page.
      if (pos == current.start) {
        current.start = pos + 1;
      } else if (!close(pos)) {
        break;
      }
    } else if (b == 0) {
      // Nothing is closed when no byte follows the last break. Empty text thus yields no pages,
      // and ShowHelpPage refuses it.
      if (pos != current.start) close(pos);
      break;
    }
  }
  // A page closed by the end of the data reaches one byte too far until it is cut here.
  for (auto& p : pages) p.end = std::min(p.end, length);
  return pages;
}

std::string HelpPageIndicator(int page, int pages) {
  std::string text;
  if (pages > 1) {
    std::string more = " \x18\x19 mehr, ";
    // A missing arrow becomes a blank, so the length is the same on every page and a new indicator
    // fully covers the old one. Page 1 of 3 shows only the down arrow.
    if (page <= 1) more[1] = ' ';
    if (page >= pages) more[2] = ' ';
    text = more;
  }
  return text + " <Alt H> oder Esc ";
}

// Shows one topic until Esc or a visit to the index. False means that nothing was shown; true says
// nothing about how the window was closed. Checks that need no display come first, so a missing
// topic or a window that is too large leaves the screen untouched.
bool ShowHelpPage(HelpSource* source, int topic) {
  if (!source || topic == 0) return false;
  const std::uint8_t* text = nullptr;
  std::size_t length = 0;
  if (!LocateText(source, topic, text, length)) return false;
  const auto pages = PaginateHelpText(text, length, source->height - 2);
  if (pages.empty()) return false;
  // A window that would not fit on the screen is not shown.
  const int right = source->left + source->Width() - 1;
  const int bottom = source->top + source->height - 1;
  if (source->Width() < 3 || source->height < 3 || right > tui::ScreenInfo.Columns ||
      bottom > tui::ScreenInfo.Rows)
    return false;

  DisplaySettingsScope settings;
  if (charts::GraphicsActive) LeaveGraphics();
  // Destroyed after the window declared further down and before the settings: the window closes
  // while text mode is still on, and only then does the chart's mode return.
  struct GraphicsBack {
    bool escWaiting = false;
    ~GraphicsBack() { ResumeGraphics(escWaiting); }
  } graphicsBack;

  // Asked only after graphics has been left, since a graphics mode has no colour set.
  const HelpColourSet* colours = ColourSetForMode(source);
  if (!colours) return false;
  SetFrame(source->frame);

  std::string title;
  if (source->NameSize() > 0) {
    // The name is read from the name table as the index does.
    const std::size_t at = kHelpHeaderSize + static_cast<std::size_t>(topic - 1) * source->NameSize();
    std::uint8_t raw[256] = {};
    std::size_t got = 0;
    if (source->inMemory) {
      if (at + source->NameSize() <= source->storeSize) {
        std::copy(source->store + at, source->store + at + source->NameSize(), raw);
        got = source->NameSize();
      }
    } else if (platform::dos::Seek(source->file, at) == platform::dos::kOk) {
      platform::dos::Read(source->file, raw, source->NameSize(), &got);
    }
    if (got == source->NameSize()) {
      // The first byte of a name is its length. It is held to the entry size, so a length of 200
      // in a 20-byte entry gives 19 characters.
      const std::size_t len = std::min<std::size_t>(raw[0], source->NameSize() - 1u);
      if (len > 0) title = " " + std::string(reinterpret_cast<const char*>(raw + 1), len) + " ";
    }
  }
  // The topic text came from the buffer; reading the name used the file, not the buffer.

  const HelpColourSet& c = *colours;
  tui::ScopedWindow window(source->left, source->top, right, bottom, true, true, false, c[1], c[0], c[2], title);
  if (!window.Show()) return false;
  tui::CursorHidden();

  const int pageCount = static_cast<int>(pages.size());
  int page = 1, shown = 0;
  for (;;) {
    if (page != shown) {
      DrawPage(source, text, pages[static_cast<std::size_t>(page - 1)], c);
      DrawIndicator(source, page, pageCount, tui::MapAttr(c[2]));
      shown = page;
    }
    if (g_leftGraphics) {
      // Over a chart the key is first looked at without being taken, because an Esc must remain in
      // the queue.
      tui::KeyCode waiting = 0;
      while (!tui::PeekKeyCode(waiting)) tui::DelayMs(20);
      if (waiting == tui::KeyEsc) {  // stays waiting for the chart
        graphicsBack.escWaiting = true;
        break;
      }
    }
    const tui::KeyCode key = tui::ReadKeyCode();
    if (key == tui::KeyEsc) break;
    if (key == tui::KeyHome) page = 1;
    else if (key == tui::KeyUp || key == tui::KeyPgUp) page = std::max(1, page - 1);
    else if (key == tui::KeyEnd) page = pageCount;
    else if (key == tui::KeyDown || key == tui::KeyPgDn) page = std::min(pageCount, page + 1);
    else if (key == tui::KeyAltH && g_hotKey.installed && HelpIndexSource) {
      HelpSource* index = HelpIndexSource;
      const std::uint16_t saved = index->TopicCount();
      // The index offers only the first topics. The names directly follow the header, so the
      // lowered count does not move them, but it would move the offset table; PutBack restores it
      // before the next topic is located.
      index->SetTopicCount(std::min<std::uint16_t>(saved, kIndexTopics));
      struct PutBack {
        HelpSource* s;
        std::uint16_t n;
        ~PutBack() { s->SetTopicCount(n); }
      } putBack{index, saved};
      // The answer is a topic number, or 0 when the index was left without a choice. Either way
      // this window closes and ShowHelpTopic goes on.
      HelpRequest = static_cast<std::int16_t>(HelpIndex(index, 20, 8, 16, 1));
      break;
    }
  }
  return true;
}

// Repeats while the index was called: a positive request changes the topic, and 0 shows the same
// one again from its first page. Esc leaves kNoHelpRequest in place, which must be negative for
// the loop to end.
bool ShowHelpTopic(HelpSource* source, int topic) {
  bool result = false;
  do {
    HelpRequest = kNoHelpRequest;
    result = ShowHelpPage(source, topic);
    if (HelpRequest > 0) topic = HelpRequest;
  } while (HelpRequest >= 0);
  return result;
}

// Returns the number of the chosen topic from 1, or 0 for Esc, missing names, lack of memory or a
// failed read.
int HelpIndex(HelpSource* source, int left, int top, int bottom, int columns) {
  if (!source || columns < 1) return 0;
  const std::size_t n = source->TopicCount();
  const std::size_t s = source->NameSize();
  if (n == 0 || s == 0) return 0;
  const std::size_t tableBytes = n * s;
  const std::uint8_t* names = nullptr;
  std::uint8_t* allocated = nullptr;
  if (source->inMemory) {
    if (kHelpHeaderSize + tableBytes > source->storeSize) return 0;
    names = source->store + kHelpHeaderSize;
  } else {
    if (platform::MaxAvail() < tableBytes) return 0;
    {
      platform::SoftFailScope soft;
      allocated = static_cast<std::uint8_t*>(platform::GetMem(tableBytes));
    }
    if (!allocated) return 0;
    std::size_t got = 0;
    if (platform::dos::Seek(source->file, kHelpHeaderSize) != platform::dos::kOk ||
        platform::dos::Read(source->file, allocated, tableBytes, &got) != platform::dos::kOk || got < tableBytes) {
      platform::FreeMem(allocated, tableBytes);
      return 0;
    }
    names = allocated;
  }
  // Frees the name table on every return below; for a store in memory the pointer is null and
  // nothing is freed.
  struct Release {
    std::uint8_t* p;
    std::size_t n;
    ~Release() {
      if (p) platform::FreeMem(p, n);
    }
  } release{allocated, tableBytes};

  const HelpColourSet* colours = ColourSetForMode(source);
  if (!colours) return 0;
  const HelpColourSet& c = *colours;
  const std::array<std::uint8_t, 6> border = tui::BorderChars;
  SetFrame(source->frame);
  // Each column takes the entry size plus one, and the frame two more. With left 20, one column
  // and 21-byte entries, the right edge is 43, unless the screen ends sooner.
  const int right = std::min<int>(left + columns * static_cast<int>(s + 1) + 1, tui::ScreenInfo.Columns);
  const int previousColumns = tui::PickListSettings.columns;
  tui::PickListSettings.columns = columns;

  // Called by the list for each entry it shows, so the name table must stay allocated until
  // PickFromList returns. A number outside the table gives an empty text.
  auto item = [&](std::string& text, int entry) {
    text.clear();
    if (entry < 1 || static_cast<std::size_t>(entry) > n) return;
    const std::uint8_t* e = names + static_cast<std::size_t>(entry - 1) * s;
    const std::size_t len = std::min<std::size_t>(e[0], s - 1);
    text = " " + std::string(reinterpret_cast<const char*>(e + 1), len);
  };
  int current = 1;
  tui::MenuKey key = 0;
  const bool shown = tui::PickFromList(item, static_cast<int>(n), left, top, right, bottom, true, c[1], c[0], c[2],
                                       c[3], " Index ", tui::MakeMenuKeySet({13, 27}), current, key);
  tui::PickListSettings.columns = previousColumns;
  tui::BorderChars = border;
  // Enter and Esc both end the list, but only Enter counts as a choice.
  return (shown && key == 13 && current >= 1) ? current : 0;
}

// A further call while the hook is in place only changes the key and the source. If memory is
// short the hook is not set, which HelpKeyInstalled reports.
void InstallHelpKey(HelpSource* source, tui::KeyCode key) {
  if (!g_hotKey.installed && platform::MaxAvail() >= kHotKeyStackSize) {
    {
      platform::SoftFailScope soft;
      g_hotKey.stack = platform::GetMem(kHotKeyStackSize);
    }
    if (g_hotKey.stack) {
      // Saved before the hook goes in, because the hook forwards its calls to this vector.
      g_previousKeyboard = platform::GetVector(0x16);
      platform::SetVector(0x16, &HelpKeyHook);
      if (!g_hotKey.inExitChain) {
        platform::AddExitProc(&RemoveHelpKey);
        g_hotKey.inExitChain = true;
      }
      g_hotKey.installed = true;
    }
  }
  g_hotKey.busy = false;
  g_hotKey.key = key;
  g_hotKey.source = source;
}

// A second call does nothing, so the end routine may follow an explicit removal. The vector
// returns to its value at installation; a hook laid over this one later has to be removed first.
void RemoveHelpKey() {
  if (!g_hotKey.installed) return;
  platform::FreeMem(g_hotKey.stack, kHotKeyStackSize);
  g_hotKey.stack = nullptr;
  platform::SetVector(0x16, g_previousKeyboard);
  g_hotKey.installed = false;
}

bool HelpKeyInstalled() { return g_hotKey.installed; }

}  // namespace kurvan::help
