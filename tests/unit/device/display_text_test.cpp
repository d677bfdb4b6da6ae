/*
 * Pins the exact wording of the texts built from bit timings, versions, counters and download
 * progress, and checks that version text parses back to the same two numbers.
 */
#include "device/display_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace tarvel {
namespace {

TEST(DisplayText, SlotTextHasTwoSpacesAfterTheComma) {
  // Just the first two fields reach the text, the rate and the percentage; the other four may be
  // anything.
  EXPECT_EQ(SlotText(BitTiming{250, 75, 15, 3, 3, 2}), "250 Kbps,  75 %");
  EXPECT_EQ(SlotText(BitTiming{}), "0 Kbps,  0 %");
  EXPECT_EQ(SlotText(BitTiming{12000, 75, 0, 0, 0, 0}), "12000 Kbps,  75 %");
}

TEST(DisplayText, VersionCountersAndDownloadTexts) {
  EXPECT_EQ(VersionText(1, 3), "Version 1.3");
  EXPECT_EQ(VersionText(0, 255), "Version 0.255");
  EXPECT_EQ(CounterText(258), "258");
  EXPECT_EQ(CounterText(-1), "-1");
  EXPECT_EQ(CounterText(INT_MIN), "-2147483648");
  EXPECT_EQ(DownloadingText(37), "37% Downloading...");
  EXPECT_EQ(DownloadingText(3), "3% Downloading...");
}

TEST(VersionText, XDotYBothWays) {
  EXPECT_EQ(VersionNumberText({1, 3}), "1.3");
  EXPECT_EQ(ParseVersionText("1.3"), (FirmwareVersion{1, 3}));
  EXPECT_EQ(ParseVersionText("255.0"), (FirmwareVersion{255, 0}));
  // Both parts must be present, fit 0 to 255 and use up the whole text, so "256.1" and "1.3.4"
  // give nullopt.
  for (const char* bad :
       {"", "1", "1.", ".3", "256.1", "1.3.4", "a.b", "-1.3", "1.03x", "1234.1"}) {
    EXPECT_EQ(ParseVersionText(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace tarvel
