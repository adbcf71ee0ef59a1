#include "app/services/filefailures.h"

#include "app/services/messages.h"
#include "platform/dosfile.h"

namespace kurvan::app {

namespace dos = platform::dos;

namespace {

// The critical-error code of a write-protected medium.
constexpr unsigned char kWriteProtected = 0;

struct Cause {
  int dosResult;
  int reading;  // message when an existing file was to be read
  int writing;  // message when a file was to be created or written
};

// Not there: the exchange (or the directory typed before its name) does not exist.
// No room: the disk is full. Access denied: the file may be looked at by nobody or
// written by nobody; for writing that is a protected medium, for reading a file that
// cannot be loaded. Too many open files, and anything else: for reading the file cannot
// be loaded, for writing the disk does not take it.
constexpr Cause kCauses[] = {
    {dos::kFileNotFound, 1, 1},
    {dos::kPathNotFound, 1, 1},
    {dos::kDiskWriteError, 4, 4},
    {dos::kAccessDenied, 7, kWriteProtectedBox},
    {dos::kTooManyOpenFiles, 7, 4},
};
constexpr Cause kOtherCause = {0, 7, 4};

}  // namespace

int FileFailureMessage(int dosResult, FileUse use) {
  if (dosResult == dos::kOk || dosResult >= dos::kCriticalBase) return kNothingToSay;
  Cause cause = kOtherCause;
  for (const Cause& c : kCauses)
    if (c.dosResult == dosResult) cause = c;
  return use == FileUse::Reading ? cause.reading : cause.writing;
}

bool AskWriteProtected() { return dos::RaiseCriticalError(kWriteProtected, true); }

bool ReportFileFailure(int dosResult, FileUse use) {
  const int message = FileFailureMessage(dosResult, use);
  if (message == kWriteProtectedBox) return AskWriteProtected();
  if (message != kNothingToSay) ShowMessage(message);
  return false;
}

}  // namespace kurvan::app
