// The words of outcomes: the window's words, faults, update endings, counters and grouped numbers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/counter_value.h"
#include "operations/fault_text.h"
#include "operations/number_text.h"
#include "operations/outcome_words.h"
#include "operations/update_text.h"

namespace tarvel {
namespace {

// The four values after the rate and the percentage stay out of the text: the first case fills
// them with 15, 3, 3 and 2, the third leaves them 0, and both print the same kind of line. The two
// blanks after the comma are part of the expected text, and an all-zero timing still prints
// instead of giving an empty string.
TEST(OutcomeWords, SlotAndVersionAsTheWindowShowsThem) {
  EXPECT_EQ(SlotText(BitTiming{250, 75, 15, 3, 3, 2}), "250 Kbps,  75 %");
  EXPECT_EQ(SlotText(BitTiming{}), "0 Kbps,  0 %");
  EXPECT_EQ(SlotText(BitTiming{12000, 75, 0, 0, 0, 0}), "12000 Kbps,  75 %");
  // Both parts print as plain decimals without padding, so 0 and 255 give "0.255".
  EXPECT_EQ(VersionText(1, 3), "Version 1.3");
  EXPECT_EQ(VersionText(0, 255), "Version 0.255");
}

TEST(FaultText, EachFailureHasItsOwnWords) {
  // The values of a LinkFault stand in the order failure, code, text and, where given, a byte
  // count. Which of them show up in the words depends on the failure: silence and refusal use none
  // of them.
  EXPECT_EQ(FaultText({Failure::kNoReply, 0, {}}),
            "no reply from the repeater (the request went out 3 times, 200 ms each)");
  EXPECT_EQ(FaultText({Failure::kRefused, 0, {}}), "the repeater refused the request");
  // The code is printed in hexadecimal with its prefix, so the value 133 must appear as 0x85.
  EXPECT_EQ(FaultText({Failure::kWrongReply, 0x85, {}}),
            "only replies to another request came (reply code 0x85)");
  // The system's text follows a colon, while the number 5 beside it is not printed. Without a
  // text, as in the next case, the colon has to go too, or the sentence would end in the air.
  EXPECT_EQ(FaultText({Failure::kLineLost, 5, "Input/output error"}),
            "the port has gone (unplugged?): Input/output error");
  EXPECT_EQ(FaultText({Failure::kLineLost, 0, {}}), "the port has gone (unplugged?)");
  // The code 1 is set here, yet it must not leak into the words.
  EXPECT_EQ(FaultText({Failure::kStopped, 1, {}}), "interrupted (Ctrl-C)");
}

TEST(FaultText, GarbageSaysHowManyBytesCame) {
  const std::string rest =
      ", but no valid reply among them (a wrong checksum or address, a reply too short, or a "
      "garbled line)";
  // The count decides the opening words: 0 drops the number, 1 takes the singular, and larger
  // counts take the plural with grouped thousands. The rest of the sentence is the same in each
  // row, so it is added once in the loop.
  for (const auto& [bytes, came] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "bytes came"},  // a valid reply that a command could not use: no count
           {1, "1 byte came"},
           {12, "12 bytes came"},
           {13'597, "13,597 bytes came"}}) {
    EXPECT_EQ(FaultText({Failure::kGarbled, 0, {}, bytes}), came + rest);
  }
}

TEST(FaultAdvice, SaysWhatToLookAtWhereTheFaultPointsSomewhere) {
  // Advice depends on the byte count as well as the failure. The two garbled rows differ just in
  // that count: 312 bytes ask about another device or line speed, 0 bytes give an empty string.
  // The port name is passed in and must come back inside the advice.
  const std::vector<std::pair<LinkFault, std::string>> cases{
      {{Failure::kNoReply, 0, {}},
       "Is the repeater powered and its cable plugged in, and is /dev/ttyUSB0 its port?"},
      {{Failure::kGarbled, 0, {}, 312},
       "Is another device on /dev/ttyUSB0, or does the device on it run at another line speed "
       "than 115200 bit/s?"},
      // A valid reply a command could not use came from the repeater: nothing to look at.
      {{Failure::kGarbled, 0, {}, 0}, ""},
      {{Failure::kRefused, 0, {}}, ""},
      {{Failure::kWrongReply, 0x85, {}}, ""},
      {{Failure::kLineLost, 5, "Input/output error"}, ""},
      {{Failure::kStopped, 1, {}}, ""},
  };
  for (const auto& [fault, advice] : cases) {
    // The fault's own words are added to the message because the rows have no names; they tell
    // which row failed.
    EXPECT_EQ(FaultAdvice(fault, "/dev/ttyUSB0"), advice) << FaultText(fault);
  }
}

TEST(UpdateOutcomeText, EveryFailureSaysWhatTheRepeaterHoldsAndToRunAgain) {
  // The four unsuccessful endings share this fault and byte count, so a missing phrase can be
  // blamed on the ending alone. The loop checks just the two promises common to them; the exact
  // wording of a failed block follows below.
  const LinkFault lost{Failure::kLineLost, 5, "Input/output error"};
  for (const UpdateOutcome outcome : {UpdateOutcome::kBeginFailed, UpdateOutcome::kBlockFailed,
                                      UpdateOutcome::kEndFailed, UpdateOutcome::kStopped}) {
    const std::string text = UpdateOutcomeText({outcome, lost, 5120}, 13'597);
    EXPECT_NE(text.find("Run update again"), std::string::npos) << text;
    EXPECT_NE(text.find("firmware"), std::string::npos) << text;
  }
  // The text is built from three sources: the fault's words, the bytes written so far from the
  // result (5,120), and the image size from the second argument (13,597).
  EXPECT_EQ(UpdateOutcomeText({UpdateOutcome::kBlockFailed, lost, 5120}, 13'597),
            "Communication failure: the port has gone (unplugged?): Input/output error. The "
            "update stopped after 5,120 of 13,597 bytes: the repeater holds an incomplete image "
            "that it was never told is complete, so it still runs its present firmware. Run "
            "update again: it starts from the beginning.");
  // A complete update carries a default fault, and nothing of it may show in the text.
  EXPECT_EQ(UpdateOutcomeText({UpdateOutcome::kComplete, {}, 13'597}, 13'597),
            "Update complete: 13,597 bytes written and accepted.");
}

// A checked update as its steps left it.
CheckedUpdateResult Ended(CheckedUpdateOutcome outcome, std::optional<UpdateResult> transfer,
                          LinkFault fault = {}) {
  // Image size and version before are fixed here, so the cases differ just in what they pass or
  // set later. The version after and the expected version are left untouched; a caller that needs
  // them must set them on the returned copy.
  CheckedUpdateResult result;
  result.outcome = outcome;
  result.image_bytes = 13'597;
  result.version_before = FirmwareVersion{1, 3};
  // No value here means that the transfer never began, which is different from a transfer that
  // began and wrote 0 bytes.
  result.transfer = transfer;
  result.fault = fault;
  return result;
}

TEST(CheckedUpdateText, TheClosingWordsOfEachEnding) {
  const LinkFault silent{Failure::kNoReply, 0, {}};
  const std::string no_reply =
      "no reply from the repeater (the request went out 3 times, 200 ms each)";
  CheckedUpdateResult complete =
      Ended(CheckedUpdateOutcome::kComplete, UpdateResult{UpdateOutcome::kComplete, {}, 13'597});
  complete.version_after = FirmwareVersion{1, 4};
  // The copy keeps 1.4 as the version after, so expecting 2.0 is what makes the two disagree.
  CheckedUpdateResult other = complete;
  other.outcome = CheckedUpdateOutcome::kWrongVersionAfter;
  other.expected_version = FirmwareVersion{2, 0};
  // The transfer result stays complete in this copy; what is lost is the version read afterwards.
  // That keeps "written and accepted" true while the fault tells why the version is unknown.
  CheckedUpdateResult unread = complete;
  unread.outcome = CheckedUpdateOutcome::kVersionAfterFailed;
  unread.version_after.reset();
  unread.fault = silent;
  // With a version expected (a manifest's), an unread version after fails the update.
  CheckedUpdateResult unread_expected = unread;
  unread_expected.expected_version = FirmwareVersion{1, 4};
  CheckedUpdateResult refused = Ended(CheckedUpdateOutcome::kImageRefused, std::nullopt);
  refused.image =
      RefusedImageReason{ImageProblem::kSize, "is empty (a firmware image holds 1 byte to 16 MiB)"};

  // The three expected texts belong to one result. An empty status or stopped_at is itself an
  // expectation: that the function returns nothing to show for this ending.
  struct TextCase {
    std::string name;
    CheckedUpdateResult result;
    std::string status;
    std::string stopped_at;
    std::string text;
  };
  // The figures follow from 5,120 of 13,597 bytes. That is 37.65 percent, shown as 37 because the
  // fraction is cut off, not rounded. In blocks of 512 bytes the image needs 27, the last one
  // partly filled; 10 are through, so the interruption falls in block 11.
  for (const TextCase& c : std::vector<TextCase>{
           {"Complete", complete, "Update complete", "",
            "Update complete: 13,597 bytes written and accepted. The repeater now reports Version "
            "1.4."},
           // Written, but the version after fails it: neither the status nor the words say
           // complete.
           {"OtherVersion", other, "Update failed", "",
            "13,597 bytes written and accepted. The repeater reports version 1.4 after the "
            "update, not 2.0."},
           {"VersionAfterUnread", unread, "Update complete", "",
            "Update complete: 13,597 bytes written and accepted. Communication failure: no valid "
            "reply to the version request after the update (" +
                no_reply + ")."},
           {"VersionAfterUnreadButExpected", unread_expected, "Update failed", "",
            "13,597 bytes written and accepted. Communication failure: no valid reply to the "
            "version request after the update (" +
                no_reply + ")."},
           {"BlockFailed",
            Ended(CheckedUpdateOutcome::kTransferFailed,
                  UpdateResult{UpdateOutcome::kBlockFailed, silent, 5'120}, silent),
            "Update failed", "Stopped at 37 %, 5,120 of 13,597 bytes",
            "Communication failure: " + no_reply +
                ". The update stopped after 5,120 of 13,597 bytes: the repeater holds an "
                "incomplete image that it was never told is complete, so it still runs its "
                "present firmware. Run update again: it starts from the beginning."},
           // The repeater never began: there is no place where it stopped.
           {"BeginFailed",
            Ended(CheckedUpdateOutcome::kTransferFailed,
                  UpdateResult{UpdateOutcome::kBeginFailed, silent, 0}, silent),
            "Update failed", "",
            "Communication failure: " + no_reply +
                ". The repeater did not accept the start of the update: nothing was written, and "
                "it still holds its present firmware. Run update again: it starts from the "
                "beginning."},
           {"Stopped",
            Ended(CheckedUpdateOutcome::kStopped, UpdateResult{UpdateOutcome::kStopped, {}, 5'120}),
            "Update stopped", "Stopped at 37 %, 5,120 of 13,597 bytes",
            "The update was interrupted at block 11 of 27, after 5,120 of 13,597 bytes: the "
            "repeater holds an incomplete image and still runs its present firmware. Run update "
            "again: it starts from the beginning."},
           {"Refused", refused, "", "",
            "The image is empty (a firmware image holds 1 byte to 16 MiB). Nothing was sent."},
           {"NoVersionBefore",
            Ended(CheckedUpdateOutcome::kVersionBeforeFailed, std::nullopt, silent), "", "",
            "Communication failure: " + no_reply +
                ". Reading its version failed, so nothing was sent."},
       }) {
    // All three functions read the same result, so they must agree: where the status says the
    // update failed, the long text must not open with "Update complete".
    EXPECT_EQ(UpdateStatusText(c.result), c.status) << c.name;
    EXPECT_EQ(StoppedAtText(c.result), c.stopped_at) << c.name;
    EXPECT_EQ(CheckedUpdateText(c.result), c.text) << c.name;
  }
}

TEST(GroupedNumber, ThousandsSeparatedByCommas) {
  // 0 and 999 stay without a comma, eight digits need two, and the minus sign does not count as a
  // digit when the groups are formed.
  EXPECT_EQ(GroupedNumber(0), "0");
  EXPECT_EQ(GroupedNumber(999), "999");
  EXPECT_EQ(GroupedNumber(13'597), "13,597");
  EXPECT_EQ(GroupedNumber(16'777'216), "16,777,216");
  EXPECT_EQ(GroupedNumber(-1'234), "-1,234");
  // The smallest value has no positive counterpart in 64 signed bits: its magnitude is one more
  // than INT64_MAX. Code that simply negates the number before grouping would overflow here.
  EXPECT_EQ(GroupedNumber(INT64_MIN), "-9,223,372,036,854,775,808");
}

TEST(CounterValue, CountsPastTwoToThe31AreNotNegative) {
  StatusCounters counters;
  // The subtraction is done in signed 64 bits and gives -1,294,967,296, which fits the 32-bit
  // field. Read as unsigned, the same bits are 3,000,000,000 again.
  counters.can0[0] = static_cast<std::int32_t>(3'000'000'000U - 4'294'967'296LL);
  // Index 11 reaches this field because the second channel's counters follow the six of the first:
  // 6 + 5 = 11. All bits set must read as the largest unsigned value, not as -1.
  counters.can1[5] = -1;
  EXPECT_EQ(CounterValue(counters, 0), 3'000'000'000U);
  EXPECT_EQ(CounterValue(counters, 11), 4'294'967'295U);
}

}  // namespace
}  // namespace tarvel
