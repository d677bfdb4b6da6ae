/*
 * Pins the wording for a file of the wrong size, for a port that would not open and for the ways
 * an update can end. The functions turn plain values into one whole message for the operator, so a
 * change of wording has to be made here as well.
 */
#include "web/core/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::web {
namespace {

// Tries both ends of the range with their neighbours: 0 is refused and 1 taken, 16 * 1024 * 1024 =
// 16,777,216 is taken and one more refused.
TEST(ImageSizeProblemTest, TakesOneByteTo16MiB) {
  EXPECT_EQ(ImageSizeProblem(0),
            "This file is empty: a firmware image holds 1 byte to 16 MiB. Nothing was sent.");
  EXPECT_EQ(ImageSizeProblem(1), "");
  EXPECT_EQ(ImageSizeProblem(16 * 1024 * 1024), "");
  EXPECT_EQ(ImageSizeProblem(16 * 1024 * 1024 + 1),
            "This file holds 16,777,217 bytes, more than the 16,777,216 (16 MiB) that a firmware "
            "image may hold. Nothing was sent.");
  // A file far beyond any int: the size is not cut to 32 bits on the way.
  EXPECT_EQ(ImageSizeProblem(std::int64_t{1} << 32).substr(0, 34),
            "This file holds 4,294,967,296 byte");
}

TEST(PortOpenFailureTextTest, NamesTheCauseTheBrowserGave) {
  // The browser's error comes as one string. Those with a known cause are replaced by advice; the
  // last one has no advice of its own and is passed on behind the fixed lead.
  for (const auto& [browser_error, text] : std::vector<std::pair<std::string, std::string>>{
           {"NoPortChosen",
            "Serial port open failure: no port was chosen. Press Connect and pick the repeater's "
            "adapter in the list."},
           {"NetworkError: Failed to open serial port.",
            "Serial port open failure: the port is busy: another program (a terminal, tarvelctl, "
            "another browser tab) holds it. Close it there and connect again."},
           {"InvalidStateError: The port is already open.",
            "Serial port open failure: the port is already open in this page. Disconnect first."},
           {"TypeError: odd", "Serial port open failure: TypeError: odd"}}) {
    EXPECT_EQ(PortOpenFailureText(browser_error), text);
  }
}

TEST(UpdateOutcomeTextTest, SaysWhatTheRepeaterHolds) {
  EXPECT_EQ(UpdateOutcomeText(UpdateOutcome::kComplete, 13597, 13597, Failure::kNone, ""),
            "Update complete: 13,597 bytes written and accepted.");
  // The last argument opens the message unchanged: "X." comes back in front of what is said about
  // the repeater.
  EXPECT_EQ(UpdateOutcomeText(UpdateOutcome::kBeginFailed, 0, 13597, Failure::kNoReply, "X."),
            "X. The repeater did not accept the start of the update; nothing was written, and it "
            "still runs its present firmware.");
  // All 13,597 of 13,597 bytes arrived, yet this is no success: the update counts only once its
  // end is accepted.
  EXPECT_EQ(UpdateOutcomeText(UpdateOutcome::kEndFailed, 13597, 13597, Failure::kWrongReply, "X."),
            "X. All 13,597 bytes were acknowledged, but the repeater did not accept the end of "
            "the update, where it checks the image's length and CRC: it has not confirmed the new "
            "firmware. Run the update again.");
}

}  // namespace
}  // namespace tarvel::web
