/*
 * Checks that a version converts to "major.minor" style text and back, and that incomplete,
 * oversized or trailing input is refused with nullopt instead of being partly read.
 */
#include "device/version_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace tarvel {
namespace {

TEST(VersionText, XDotYBothWays) {
  EXPECT_EQ(VersionNumberText({1, 3}), "1.3");
  EXPECT_EQ(ParseVersionText("1.3"), (FirmwareVersion{1, 3}));
  EXPECT_EQ(ParseVersionText("255.0"), (FirmwareVersion{255, 0}));
  for (const char* bad :
       {"", "1", "1.", ".3", "256.1", "1.3.4", "a.b", "-1.3", "1.03x", "1234.1"}) {
    EXPECT_EQ(ParseVersionText(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace tarvel
