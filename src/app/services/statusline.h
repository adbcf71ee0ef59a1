// The status rows 2 and 24 (operation, exchange, year, date, stock, owner), the notice
// box for texts that ask the user to wait.
#pragma once
#include <string>
#include <string_view>

namespace kurvan::app {

// Redraws both status rows from the exchange state, the system date and the title of
// the current operation.
void DrawStatusLine(std::string_view title);

// A non-empty text opens the notice box with it; the empty text hides and frees the
// topmost window (the notice box opened before).
void ShowNotice(std::string_view text);

// The owner text of row 24 (the user's name from the system); tests may set it.
extern std::string OwnerText;

}  // namespace kurvan::app
