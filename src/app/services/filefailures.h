// Why a file could not be opened, created or written, told in the program's own words:
// one table from the DOS result to the message that names its cause, used by every
// command that opens or writes an exchange, a copy, a listing or the index.
#pragma once

namespace kurvan::app {

// Whether the failed operation was to read an existing file (loading, merging) or to
// create or write one.
enum class FileUse { Reading, Writing };

// What FileFailureMessage answers besides a message number 1 to 12.
inline constexpr int kNothingToSay = 0;         // the critical-error box has already spoken
inline constexpr int kWriteProtectedBox = -1;   // the critical-error box of a write-protected medium

// The message for a failed operation with DOS result dosResult.
int FileFailureMessage(int dosResult, FileUse use);

// Shows that message. True when the user asked to try again (only the critical-error
// box asks).
bool ReportFileFailure(int dosResult, FileUse use);

// The critical-error box of a write-protected medium, raised as DOS raises it for a
// write: true when the user asked to try again after removing the protection.
bool AskWriteProtected();

}  // namespace kurvan::app
