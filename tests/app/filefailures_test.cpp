// The message that names why a file could not be opened, created or written.
#include "app/services/filefailures.h"

#include <gtest/gtest.h>

#include "platform/dosfile.h"
#include "platform/vectors.h"

namespace kurvan::app {
namespace {

namespace dos = platform::dos;

TEST(FileFailures, EachCauseHasItsMessage) {
  struct Case {
    const char* cause;
    int dosResult;
    int reading;
    int writing;
  };
  // Where the cause has no message of its own, the use decides: an invalid handle gives 7 for
  // reading and 4 for writing. Codes built on kCriticalBase were already told by the
  // critical-error box, so both uses get kNothingToSay, as success does.
  const Case cases[] = {
      {"file not found", dos::kFileNotFound, 1, 1},
      {"path not found", dos::kPathNotFound, 1, 1},
      {"disk full", dos::kDiskWriteError, 4, 4},
      {"access denied", dos::kAccessDenied, 7, kWriteProtectedBox},
      {"too many open files", dos::kTooManyOpenFiles, 7, 4},
      {"invalid handle", dos::kInvalidHandle, 7, 4},
      {"read past end", dos::kReadPastEnd, 7, 4},
      {"write-protected, the box has spoken", dos::kCriticalBase + 0, kNothingToSay, kNothingToSay},
      {"drive not ready, the box has spoken", dos::kCriticalBase + 2, kNothingToSay, kNothingToSay},
      {"success", dos::kOk, kNothingToSay, kNothingToSay},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileFailureMessage(c.dosResult, FileUse::Reading), c.reading) << c.cause;
    EXPECT_EQ(FileFailureMessage(c.dosResult, FileUse::Writing), c.writing) << c.cause;
  }
}

int g_boxes = 0;
// Starts at -1 so that the 0 checked below can only come from the handler.
int g_code = -1;
// Takes the place of the INT 24h handler, which gets the error code in DI and answers in AL: 1
// retries, 3 fails the call. The first call answers 1, each later one 3.
void RetryOnce(platform::Regs& r) {
  g_code = r.di;
  r.set_al(++g_boxes == 1 ? 1 : 3);
}

TEST(FileFailures, AccessDeniedForWritingAsksAsAWriteProtectedMedium) {
  platform::ResetVectors();
  platform::SetVector(0x24, &RetryOnce);
  EXPECT_TRUE(ReportFileFailure(dos::kAccessDenied, FileUse::Writing));  // retry
  EXPECT_FALSE(ReportFileFailure(dos::kAccessDenied, FileUse::Writing));  // give up
  EXPECT_EQ(g_boxes, 2);
  EXPECT_EQ(g_code, 0);  // write-protected
  // A failure the box has already told asks nothing more.
  EXPECT_FALSE(ReportFileFailure(dos::kCriticalBase + 0, FileUse::Writing));
  // Still 2, since a third call of the handler would have raised the count.
  EXPECT_EQ(g_boxes, 2);
  // The vector table outlives the test, so RetryOnce must not stay in it.
  platform::ResetVectors();
}

}  // namespace
}  // namespace kurvan::app
