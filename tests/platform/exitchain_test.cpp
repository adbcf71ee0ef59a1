// The chain of end routines: every routine runs, newest first, and a run-time error
// raised while ending is not lost.
#include <gtest/gtest.h>

#include <string>

#include "platform/exitchain.h"

namespace kurvan::platform {
namespace {

TEST(ExitChain, EveryRoutineRunsAndTheFirstRunTimeErrorIsTheResult) {
  ClearExitChain();
  std::string ran;
  AddExitProc([&] { ran += "a"; });
  AddExitProc([&] { ran += "b", RunTimeError(5); });
  AddExitProc([&] { ran += "c", Halt(7); });
  AddExitProc([&] { ran += "d", RunTimeError(101); });
  EXPECT_EQ(RunExitChain(), 101);
  EXPECT_EQ(ran, "dcba");
  EXPECT_EQ(RunExitChain(), 0) << "the chain is empty afterwards";
}

}  // namespace
}  // namespace kurvan::platform
