/*
 * Turns a hardware failure reported through interrupt 24h into a question to the user.
 * CritErrEntry reads a device text and an error code from the registers, runs the handlers chained
 * through CritErrHook, and then either answers "retry" in AL or hands the registers to the vector
 * it replaced. CriticalErrorDialog is the handler installed at start-up. InitCriticalErrorHandler
 * has to run once, before the first failure is to be caught.
 */
#include "dos/criterr.h"

#include <vector>

#include "platform/cp437.h"
#include "platform/dosfile.h"
#include "platform/exitchain.h"
#include "tui/screen.h"

namespace kurvan::dos {

using namespace platform::literals;

CritErrHandler CritErrHook = nullptr;
platform::Vector PreviousCritErrVector = nullptr;

namespace {
// Cuts by bytes, without regard to words: "Unbekanntes Disk Format" becomes "Unbekanntes Disk F".
std::string Cut18(std::string s) { return s.size() > 18 ? s.substr(0, 18) : s; }
}  // namespace

// Indexed by error code. The entries for 0, 2 and 9 are empty because MessageLines has whole
// sentences for them.
const std::array<std::string, 13> CritErrNames = {
    "",
    Cut18("Unbekanntes Modul"),
    "",
    Cut18("Unbekanntes Kommando"),
    Cut18("Daten Fehler (CRC)"),
    Cut18("Bad request length"),
    Cut18("Seek Fehler"),
    Cut18("Unbekanntes Disk Format"),
    Cut18("Sektor nicht gefunden"),
    "",
    Cut18("Schreibfehler"),
    Cut18("Lesefehler"),
    Cut18("Algemeiner Fehler"),
};

namespace {

constexpr int kBoxLeft = 18;
constexpr int kBoxTop = 9;
constexpr int kInner = 44;
constexpr std::uint8_t kBoxAttr = 0x70;

// A line centred in 44 columns; an odd-length text gets its extra blank in front. A
// longer line (the printer's, with a four-letter device name) is written whole and
// pushes its right border out rather than lose the device's name.
std::string BoxLine(std::string text) {
  // The length must be even before blanks go on in pairs, or it would step from 43 to 45. A text
  // of 37 characters becomes 38, then three pairs make it 44.
  if (text.size() % 2 == 1) text = " " + text;
  while (text.size() < kInner) text = " " + text + " ";
  return text;
}

std::vector<std::string> MessageLines(std::uint8_t code, const std::string& device) {
  const bool drive = device.size() > 1 && device[1] == ':';
  switch (code) {
    case 0:
      return {"Sie können nicht auf Laufwerk "_cp.str() + device + " schreiben,",
              "da die Diskette schreibgeschützt ist."_cp, "Entfernen Sie den Schutz zum weitermachen."_cp};
    case 2:
      if (drive) return {"Laufwerk " + device + " ist nicht bereit.", "Überprüfen Sie das Laufwerk."_cp};
      return {"Drucker ist nicht bereit.  Überprüfen Sie "_cp.str() + device};
    case 9:
      return {"Der Drucker (" + device + ") hat kein Papier mehr."};
    default: {
      // A code past the end of the table gives empty brackets instead of an access outside the
      // array.
      const std::string name = code < CritErrNames.size() ? CritErrNames[code] : std::string();
      return {drive ? "Fehler bei Laufwerk " + device : "Überprüfen Sie den Drucker. ("_cp.str() + device + ")", "",
              "Problem ist [" + name + "]"};
    }
  }
}

void DiscardWaitingKeys() {
  while (tui::KeyWaiting()) tui::ReadKeyChar();
}

// Interrupt 24h: a hardware failure inside a DOS call of the program.
void CritErrEntry(platform::Regs& r) {
  std::string device;
  // With bit 7 of AH clear the failure is a disk's and AL holds the drive from 0, so AL = 2 gives
  // "C:".
  if ((r.ah() & 0x80) == 0) {
    device = std::string(1, static_cast<char>('A' + r.al())) + ":";
  } else if (const auto* header = platform::dos::DeviceHeaderAt(r.bp, r.si);
             header && (header->attribute & platform::dos::kCharacterDevice)) {
    // A character device: its name up to the first blank (a damaged FAT names nothing).
    const std::string_view name(header->name, sizeof header->name);
    device = std::string(name.substr(0, name.find(' ')));
  }
  const auto code = static_cast<std::uint8_t>(r.di & 0xFF);
  bool retry = false;
  const CritErrHandler remembered = CritErrHook;
  // The hook is emptied before each call, so the loop ends unless the handler stores a successor.
  // A further failure while a handler runs finds no hook and goes straight to the previous vector.
  while (CritErrHandler handler = CritErrHook) {
    CritErrHook = nullptr;
    handler(retry, code, device);
  }
  // The next failure starts again with the same first handler; a successor stored during this one
  // is forgotten.
  CritErrHook = remembered;
  if (retry) {
    r.set_al(1);
    return;
  }
  if (PreviousCritErrVector) PreviousCritErrVector(r);
}

}  // namespace

void CriticalErrorDialog(bool& retry, std::uint8_t errorCode, std::string& deviceText) {
  // An earlier handler in the chain has already decided on a retry, so the user is not asked.
  if (retry) return;
  std::uint16_t cursorPos = 0, cursorShape = 0;
  tui::SaveCursor(cursorPos, cursorShape);
  std::vector<std::uint8_t> saved(platform::kScreenCells * 2);
  tui::MoveCells(tui::ScreenCells(), saved.data(), platform::kScreenCells);
  const std::uint8_t savedAttr = tui::CurrentAttr;
  const bool savedBreak = tui::BreakCheck;
  tui::BreakCheck = false;
  tui::SetBackground(0);
  tui::ClearWindow();

  // For code 0 this makes seven lines, so the frame runs from row 9 to row 17.
  std::vector<std::string> lines = {""};
  for (auto& l : MessageLines(errorCode, deviceText)) lines.push_back(l);
  lines.push_back("");
  lines.push_back("Drücken Sie  'A',^C  zum Beenden"_cp);
  lines.push_back("oder <SPACE> für einen neuen Versuch."_cp);
  const std::string horizontal(kInner, static_cast<char>("═"_cp.data[0]));
  int row = kBoxTop;
  tui::ScreenWrite("╔"_cp.str() + horizontal + "╗"_cp.str(), row++, kBoxLeft, kBoxAttr);
  for (const std::string& line : lines)
    tui::ScreenWrite("║"_cp.str() + BoxLine(line) + "║"_cp.str(), row++, kBoxLeft, kBoxAttr);
  tui::ScreenWrite("╚"_cp.str() + horizontal + "╝"_cp.str(), row, kBoxLeft, kBoxAttr);

  // The alarm lasts about 600 ms and comes before the keys are discarded, so a key pressed while
  // it sounds is no answer either.
  for (int i = 0; i < 3; ++i) {
    tui::SoundOn(800);
    tui::DelayMs(100);
    tui::SoundOn(600);
    tui::DelayMs(100);
  }
  tui::SoundOff();

  // Keys typed before the box appeared do not answer it.
  DiscardWaitingKeys();
  std::uint8_t key = tui::ReadKeyChar();

  tui::MoveCells(saved.data(), tui::ScreenCells(), platform::kScreenCells);
  tui::RestoreCursor(cursorPos, cursorShape);
  tui::CurrentAttr = savedAttr;
  tui::BreakCheck = savedBreak;

  if (key >= 'a' && key <= 'z') key = static_cast<std::uint8_t>(key - 'a' + 'A');
  // Only ^C, Esc, A and Q refuse; every other key means a new try, not just the space bar the box
  // names.
  retry = !(key == 3 || key == 27 || key == 'A' || key == 'Q');
  DiscardWaitingKeys();
}

// A second call would save CritErrEntry as its own predecessor, and a refused retry would then
// call itself without end.
void InitCriticalErrorHandler() {
  PreviousCritErrVector = platform::GetVector(0x24);
  CritErrHook = &CriticalErrorDialog;
  platform::SetVector(0x24, &CritErrEntry);
  platform::AddExitProc([] { platform::SetVector(0x24, PreviousCritErrVector); });
}

}  // namespace kurvan::dos
