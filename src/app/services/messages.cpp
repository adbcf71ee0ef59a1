/*
 * Packs twelve German texts into the byte layout of a help store at compile time and shows them
 * through the help window code. The texts become views in kTexts, BuildStore lays them out behind
 * a header and an offset table, and InitMessages opens the result from memory and leaves the
 * handle in MessageSource. ShowMessage needs that handle and opens no box while it is null. The
 * colours come from Config, so InitConfig has to run before InitMessages.
 */
#include "app/services/messages.h"

#include <string_view>

#include "app/services/config.h"
#include "platform/cp437.h"
#include "tui/scopedvalue.h"
#include "tui/screen.h"

namespace kurvan::app {

using namespace platform::literals;

help::HelpSource* MessageSource = nullptr;
int MessageStoreResult = 0;

namespace {

// Offset of the first text: 10 header bytes, 12 name entries of one byte and 12 offsets of four
// bytes, 10 + 12 + 48 = 70. It is not derived from kMessageCount, so a further message would move
// it by 5.
constexpr std::size_t kFirstText = 70;
constexpr std::uint8_t kMessageWidth = 42;

// Lines are separated by a carriage return; most end with a blank that belongs to them.
constexpr auto kMessage1 = "Sie haben einen nicht vorhandenen \r"
                          "Börsennamen eingegeben. Geben Sie \r"
                          "bitte einen existierenden Börsennamen \r"
                          "ein oder erzeugen Sie eine Börse mit \r"
                          "diesem Namen. "_cp;
constexpr auto kMessage2 = "Sie haben einen existierenden \r"
                          "Börsennamen eingegeben. Geben Sie \r"
                          "bitte einen neuen Börsennamen ein. "_cp;
constexpr auto kMessage3 = "Sie müßen vorher eine Börse laden oder\r"
                          "erzeugen. "_cp;
// FileFailureMessage picks this text for a failed disk write and, when writing, also for too many
// open files and for non-critical results without a row of their own.
constexpr auto kMessage4 = "Sie haben leider zu wenig Platz auf \r"
                          "ihrem Datenträger. "_cp;
constexpr auto kMessage5 = "Diese Börse ist leer, kann also auch \r"
                          "nicht geladen werden. "_cp;
constexpr auto kMessage6 = "Bitte Schalten Sie Ihren Drucker ein. "_cp;
// FileFailureMessage also picks this text when reading meets denied access, too many open files or
// a non-critical result without a row.
constexpr auto kMessage7 = "Sie haben einen existierenden \r"
                          "Dateinamen eingegeben. Leider ist \r"
                          "diese Datei keine Börse, kann also \r"
                          "auch nicht geladen werden. "_cp;
constexpr auto kMessage8 = "Sie haben leider keine oder eine nicht\r"
                          "unterstützte Graphikkarte. Somit haben\r"
                          "Sie nicht die Möglichkeit die \r"
                          "graphische Analyse der Aktien zu \r"
                          "verwenden. "_cp;
constexpr auto kMessage9 = "Wenn Sie für eine Börse ein neues Jahr\r"
                          "erzeugen möchten darf das neue Jahr \r"
                          "noch nicht vorhanden sein. Sie haben \r"
                          "aber ein existierendes Jahr \r"
                          "eingegeben. "_cp;
constexpr auto kMessage10 = "Sie können nicht zwei gleiche Börsen \r"
                          "zusammenfügen. "_cp;
constexpr auto kMessage11 = "KURVAN erkennt nur Börsen aus den \r"
                          "Jahren 1900 bis 2899 an. Sie haben \r"
                          "eine Jahreszahl eingegeben die \r"
                          "außerhalb diser Schranke liegt. "_cp;
constexpr auto kMessage12 = "Die Hilfedatei wurde nicht gefunden. \r"
                          "D.h. es kann kein Hilfetext \r"
                          "dargestellt werden. "_cp;
constexpr std::string_view View(const auto& text) { return std::string_view(text.data, text.len); }
// The position fixes the number: entry 0 is message 1. FileFailureMessage answers with the plain
// numbers 1, 4 and 7, so another order here would change what the user reads there.
constexpr std::array<std::string_view, kMessageCount> kTexts = {
    View(kMessage1),
    View(kMessage2),
    View(kMessage3),
    View(kMessage4),
    View(kMessage5),
    View(kMessage6),
    View(kMessage7),
    View(kMessage8),
    View(kMessage9),
    View(kMessage10),
    View(kMessage11),
    View(kMessage12),
};

// Runs in constant evaluation, so texts that outgrow kMessageStoreSize stop the build, while
// shorter ones leave zeros at the end.
constexpr std::array<std::uint8_t, kMessageStoreSize> BuildStore() {
  std::array<std::uint8_t, kMessageStoreSize> store{};
  store[0] = 0x1A;
  store[1] = 'P';
  store[2] = 'H';
  store[3] = '0';
  // The size includes the zero byte behind each text and is stored low byte first.
  std::size_t largest = 0;
  for (auto t : kTexts) largest = t.size() + 1 > largest ? t.size() + 1 : largest;
  store[4] = static_cast<std::uint8_t>(largest);
  store[5] = static_cast<std::uint8_t>(largest >> 8);
  store[6] = kMessageCount;
  store[8] = 1;  // name entries of one byte: no names
  store[9] = kMessageWidth;
  std::size_t at = kFirstText;
  // Message 1 has its offset at byte 22 and its text at 70. With 161 characters and the zero byte
  // it ends before 232, so message 2 has E8 00 00 00 at byte 26.
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    const std::size_t entry = 10 + kMessageCount + i * 4;
    for (int b = 0; b < 4; ++b) store[entry + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(at >> (8 * b));
    for (char c : kTexts[i]) store[at++] = static_cast<std::uint8_t>(c);
    store[at++] = 0;
  }
  return store;
}

constexpr auto kStore = BuildStore();
// Message 1 is the longest, 161 characters plus the zero byte. The number has to follow when the
// longest text changes.
static_assert(kStore[4] == 162 && kStore[5] == 0, "largest message text");

}  // namespace

const std::array<std::uint8_t, kMessageStoreSize>& MessageStore() { return kStore; }

void InitMessages() {
  // The message store takes the colours of the help system at the moment it opens.
  const std::uint8_t text = tui::MapAttr(Config[22]);
  const tui::ScopedValue colours(help::HelpColours, help::HelpColourSet{tui::MapAttr(Config[23]), text,
                                                                       tui::MapAttr(Config[24]), text, text, text});
  // Has to stay in the scope of colours, which the store picks up here. kStore has static storage,
  // so its address remains valid after the opening.
  MessageStoreResult = help::OpenHelpStore(kStore.data(), kStore.size(), 20, 16, 22, MessageSource);
}

void ShowMessage(int n) {
  if (n < 1 || n > kMessageCount) return;
  // Set before the box opens, since the help key needs it during the display: message 3 gives
  // topic 22.
  help::HelpContext = static_cast<std::uint16_t>(19 + n);
  if (MessageSource) help::ShowHelpTopic(MessageSource, n);
}

}  // namespace kurvan::app
