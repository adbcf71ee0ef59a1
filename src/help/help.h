// Help: numbered topics shown page by page in a framed window, from the help file
// KURVAN.HLP or from a help store of the same layout in memory; the index of topic
// names; the hot key Alt+H that shows the topic of the current dialog wherever the
// program waits for a key.
//
// Layout (little-endian): signature 1A 'P' 'H' '0'; buffer size (16 bit, a topic with
// its 0 fits in it); topic count n (16 bit); name size s (8 bit); window width w (8 bit);
// n names of s bytes (length byte, characters); n text offsets (32 bit, 0xFFFFFFFF none);
// the texts, each ended by 0: 13 ends a line, 12 a page, 1/2/3 toggle highlights.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "tui/helpcontext.h"
#include "tui/screen.h"

namespace kurvan::help {

using tui::HelpContext;

inline constexpr std::size_t kHelpHeaderSize = 10;
inline constexpr std::uint8_t kHelpSignature[4] = {0x1A, 'P', 'H', '0'};
inline constexpr int kMaxHelpPages = 20;
inline constexpr std::int16_t kNoHelpRequest = -99;
inline constexpr int kIndexTopics = 12;

// frame, text, title, highlight 1, highlight 2, highlight 3
using HelpColourSet = std::array<std::uint8_t, 6>;
inline constexpr HelpColourSet kHelpColoursInitial = {0x71, 0x30, 0x71, 0x1F, 0x3E, 0x31};
inline constexpr HelpColourSet kHelpMonoColoursInitial = {0x07, 0x07, 0x0F, 0x70, 0x0F, 0x01};
// The program-wide sets, copied into a source when it is opened.
extern HelpColourSet HelpColours;
extern HelpColourSet HelpMonoColours;

struct HelpSource {
  std::uint8_t top = 1, left = 1;
  HelpColourSet colours{}, monoColours{};
  std::array<std::uint8_t, 6> frame{};
  std::array<std::uint8_t, kHelpHeaderSize> header{};
  std::uint8_t height = 0;
  bool inMemory = false;
  // file
  bool open = false;
  std::uint8_t* buffer = nullptr;
  platform::dos::File file;
  // store
  const std::uint8_t* store = nullptr;
  std::size_t storeSize = 0;

  std::uint16_t BufferSize() const { return static_cast<std::uint16_t>(header[4] | header[5] << 8); }
  std::uint16_t TopicCount() const { return static_cast<std::uint16_t>(header[6] | header[7] << 8); }
  void SetTopicCount(std::uint16_t n) {
    header[6] = static_cast<std::uint8_t>(n);
    header[7] = static_cast<std::uint8_t>(n >> 8);
  }
  std::uint8_t NameSize() const { return header[8]; }
  std::uint8_t Width() const { return header[9]; }
};

// -99: no request; otherwise the topic chosen in the index inside a shown topic.
extern std::int16_t HelpRequest;
// The help file of the program (none when it could not be opened) and the source whose
// names the index inside a shown topic lists.
extern HelpSource* HelpFile;
extern HelpSource* HelpIndexSource;

// Module initialisation: colour sets, no request, no hot key.
void InitHelp();

// 0 opened; 2 not found; 203 no memory; 100 header shorter than 10 bytes; 106 wrong
// signature; any other value the system's error from opening or reading. On failure
// source is none and nothing stays allocated or open.
int OpenHelpFile(const std::string& name, int left, int top, int bottom, HelpSource*& source);
// A help store in memory of size bytes (it must outlive the source): 0, 203, 100 or 106.
int OpenHelpStore(const std::uint8_t* store, std::size_t size, int left, int top, int bottom,
                  HelpSource*& source);
// Closes a file and frees the source.
void CloseHelpSource(HelpSource*& source);

// Start-up: opens KURVAN.HLP at column 1, rows 3 to 23; on success it becomes the
// program's help file and the index source, and the hot key Alt+H is installed.
// Returns OpenHelpFile's code.
int OpenProgramHelp();
// Whether the program's help file is open.
bool HelpAvailable();

// One display of a topic; false when nothing could be shown.
bool ShowHelpPage(HelpSource* source, int topic);
// Shows the topic, then any topic picked from the index inside it.
bool ShowHelpTopic(HelpSource* source, int topic);
// The index of topic names; the number chosen with Return, else 0.
int HelpIndex(HelpSource* source, int left, int top, int bottom, int columns);

void InstallHelpKey(HelpSource* source, tui::KeyCode key);
void RemoveHelpKey();
bool HelpKeyInstalled();

// Pages of a topic text: where each starts and ends (the byte after its last one) and
// the highlight switches in force at its start. At most kMaxHelpPages.
struct HelpPage {
  std::size_t start = 0, end = 0;
  std::array<bool, 3> switches{};
};
std::vector<HelpPage> PaginateHelpText(const std::uint8_t* text, std::size_t length, int linesPerPage);

// The page indicator of page (1-based) of pages, as written on the bottom frame row.
std::string HelpPageIndicator(int page, int pages);

// Set while a display has taken the screen out of a chart's graphics mode.
extern bool HelpShownInGraphics;

}  // namespace kurvan::help
