#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>

#include "cli/interrupt.h"

namespace tarvel::cli {
namespace {

void (*CurrentSigint())(int) {
  struct sigaction current {};
  ::sigaction(SIGINT, nullptr, &current);
  return current.sa_handler;
}

TEST(InterruptWatch, TurnsSigintIntoAFlagWhileItLives) {
  const auto before = CurrentSigint();
  {
    const InterruptWatch watch;
    EXPECT_FALSE(InterruptRequested());
    // Without the watch this would end the test program.
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(InterruptRequested());
    EXPECT_EQ(InterruptCount(), 1);
    // A second Ctrl-C is counted (a station interrupts its running units at the second).
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(InterruptCount(), 2);
  }
  EXPECT_EQ(CurrentSigint(), before);
  // A new watch starts clear.
  const InterruptWatch again;
  EXPECT_FALSE(InterruptRequested());
  EXPECT_EQ(InterruptCount(), 0);
}

TEST(InterruptWatch, LeavesAnIgnoredSigintIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &saved), 0);
  {
    const InterruptWatch watch;
    EXPECT_EQ(CurrentSigint(), SIG_IGN);
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_FALSE(InterruptRequested());
  }
  EXPECT_EQ(CurrentSigint(), SIG_IGN);
  ::sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
}  // namespace tarvel::cli
