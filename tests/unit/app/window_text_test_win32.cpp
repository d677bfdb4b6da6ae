// The texts only the window shows, as the GUI tests read them off its controls.
#include "app/window_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace tarvel {
namespace {

TEST(WindowText, CountersAndDownloadTexts) {
  EXPECT_EQ(CounterText(258), "258");
  EXPECT_EQ(CounterText(-1), "-1");
  EXPECT_EQ(CounterText(INT_MIN), "-2147483648");
  EXPECT_EQ(DownloadingText(37), "37% Downloading...");
  EXPECT_EQ(DownloadingText(3), "3% Downloading...");
  EXPECT_EQ(DownloadingText(100), kDownloadFinishedText);
}

}  // namespace
}  // namespace tarvel
