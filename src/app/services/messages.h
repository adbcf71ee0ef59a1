// The message box: the twelve numbered messages, held in the help-store layout and
// shown like a small help window (closed with Esc). While message n is shown, the help
// hot key shows topic 19 + n of the help file.
#pragma once
#include <array>
#include <cstdint>

#include "help/help.h"

namespace kurvan::app {

inline constexpr int kMessageCount = 12;
inline constexpr std::size_t kMessageStoreSize = 1260;

// The message texts in the help-store layout.
const std::array<std::uint8_t, kMessageStoreSize>& MessageStore();
// The opened store (none when it could not be opened) and the result of the opening.
extern help::HelpSource* MessageSource;
extern int MessageStoreResult;

// Module initialisation: opens the store at column 20, rows 16 to 22, in the message
// colours (configuration bytes 23 frame, 22 text, 24 title).
void InitMessages();

// Shows message n (1 to 12) until the user closes it; any other n shows nothing.
void ShowMessage(int n);

}  // namespace kurvan::app
