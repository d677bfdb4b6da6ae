/*
 * Turns the results of a firmware update into sentences, keeping no state and talking to no
 * device. CheckedUpdateText is the widest view: it words the outcomes that end before a transfer
 * itself, and otherwise joins UpdateOutcomeText, which reads the transfer's own result, with
 * VersionAfterText, which reads the version check that follows. UpdateStatusText and StoppedAtText
 * give shorter views of the same result. Optional versions and the image error are read on the
 * strength of the outcome alone, so a result must carry whatever its outcome implies.
 */
#include "operations/update_text.h"

#include "device/command_codes.h"
#include "device/version_text.h"
#include "operations/fault_text.h"
#include "operations/image_check.h"
#include "operations/number_text.h"
#include "operations/outcome_words.h"

namespace tarvel {

std::string UpdateOutcomeText(const UpdateResult& result, std::int32_t image_bytes) {
  const std::string of_total =
      GroupedNumber(result.acknowledged_bytes) + " of " + GroupedNumber(image_bytes) + " bytes";
  // Built before the outcome is looked at, so FaultText runs on result.fault even for kComplete,
  // where the text goes unused.
  const std::string cause =
      std::string(kCommunicationFailureText) + ": " + FaultText(result.fault) + ".";
  const std::string again = " Run update again: it starts from the beginning.";
  switch (result.outcome) {
    case UpdateOutcome::kComplete:
      return std::string(kUpdateCompleteText) + ": " + ByteCount(image_bytes) +
             " written and accepted.";
    case UpdateOutcome::kImageRejected: {
      // Only an image of a size the repeater cannot take is refused before anything is sent.
      const Outcome<Done, std::string> size = CheckImageSize(image_bytes);
      // The size check is run again for its wording, which completes the sentence; error() is read
      // only when that check failed.
      return "The image " + (size ? std::string() : size.error()) + ".";
    }
    case UpdateOutcome::kBeginFailed:
      return cause +
             " The repeater did not accept the start of the update: nothing was written, and it "
             "still holds its present firmware." +
             again;
    case UpdateOutcome::kBlockFailed:
      return cause + " The update stopped after " + of_total +
             ": the repeater holds an incomplete image that it was never told is complete, so it "
             "still runs its present firmware." +
             again;
    case UpdateOutcome::kEndFailed:
      // An interruption is no communication failure, so cause is left out. The end may or may not
      // have been accepted, so the text claims neither and points to the version.
      if (result.fault.failure == Failure::kStopped) {
        return "The update was interrupted at its end: all " + GroupedNumber(image_bytes) +
               " bytes were acknowledged, but whether the repeater accepted the end of the "
               "update, where it checks the image's length and CRC, is not known: read its "
               "version to see what it runs." +
               again;
      }
      return cause + " All " + GroupedNumber(image_bytes) +
             " bytes were acknowledged, but the repeater did not accept the end of the update, "
             "where it checks the image's length and CRC: it has not confirmed the new firmware." +
             again;
    case UpdateOutcome::kStopped: {
      // Rounds up, so a partly filled last block counts: an image one byte longer than a block
      // makes two blocks, one of exactly two blocks stays at two.
      const std::int32_t blocks = (image_bytes + kMaxUpdateBlockBytes - 1) / kMaxUpdateBlockBytes;
      // The block under way is the one after those acknowledged in full: with 0 bytes acknowledged
      // it is block 1.
      return "The update was interrupted at block " +
             std::to_string(result.acknowledged_bytes / kMaxUpdateBlockBytes + 1) + " of " +
             std::to_string(blocks) + ", after " + of_total +
             ": the repeater holds an incomplete image and still runs its present firmware." +
             again;
    }
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case; a value
  // that matches none ends here.
  return cause + again;
}

std::string UpdateStatusText(const CheckedUpdateResult& result) {
  // A repeater that took the image but then reports another version than the manifest's, or none
  // when one was expected, failed the update: the status says what the closing words say.
  if (result.written()) {
    return result.succeeded() ? std::string(kUpdateCompleteText) : "Update failed";
  }
  switch (result.outcome) {
    case CheckedUpdateOutcome::kTransferFailed:
      return "Update failed";
    case CheckedUpdateOutcome::kStopped:
      return "Update stopped";
    default:
      return {};
  }
}

std::string StoppedAtText(const CheckedUpdateResult& result) {
  // The test for a transfer must come first, because the later ones dereference it. kEndFailed
  // passes, so the text can name the full byte count although the update did not complete.
  if (!result.transfer || result.written() ||
      result.transfer->outcome == UpdateOutcome::kBeginFailed ||
      result.transfer->outcome == UpdateOutcome::kImageRejected) {
    return {};
  }
  const std::int32_t done = result.transfer->acknowledged_bytes;
  return "Stopped at " + std::to_string(DownloadPercent(done, result.image_bytes)) + " %, " +
         GroupedNumber(done) + " of " + ByteCount(result.image_bytes);
}

std::string VersionAfterText(const CheckedUpdateResult& result) {
  switch (result.outcome) {
    case CheckedUpdateOutcome::kComplete:
      return "The repeater now reports " +
             VersionText(result.version_after->major, result.version_after->minor) + ".";
    case CheckedUpdateOutcome::kWrongVersionAfter:
      return "The repeater reports version " + VersionNumberText(*result.version_after) +
             " after the update, not " + VersionNumberText(*result.expected_version) + ".";
    case CheckedUpdateOutcome::kVersionAfterFailed:
      // An interruption gets its own sentence, so that it is not reported as a fault of the line.
      if (result.fault.failure == Failure::kStopped) {
        return "Interrupted before the version after the update was read.";
      }
      return std::string(kCommunicationFailureText) +
             ": no valid reply to the version request after the update (" +
             FaultText(result.fault) + ").";
    // The empty string tells CheckedUpdateText to add nothing after the transfer's words.
    default:
      return {};
  }
}

std::string CheckedUpdateText(const CheckedUpdateResult& result) {
  const std::string nothing_sent = " Nothing was sent.";
  switch (result.outcome) {
    case CheckedUpdateOutcome::kImageRefused:
      // The text of kForeign is used as a whole sentence; the others are only predicates and need
      // a subject and a full stop around them.
      return (result.image.error().problem == ImageProblem::kForeign
                  ? result.image.error().text
                  : "The image " + result.image.error().text + ".") +
             nothing_sent;
    case CheckedUpdateOutcome::kVersionBeforeFailed:
      return std::string(kCommunicationFailureText) + ": " + FaultText(result.fault) +
             ". Reading its version failed, so nothing was sent.";
    case CheckedUpdateOutcome::kPlanned:
      return "Dry run: nothing was written.";
    case CheckedUpdateOutcome::kSkipped:
      return "The repeater already runs version " + VersionNumberText(*result.version_before) +
             "; nothing was written.";
    case CheckedUpdateOutcome::kDowngradeRefused:
      return "The repeater runs version " + VersionNumberText(*result.version_before) +
             ", newer than the image's " + VersionNumberText(*result.expected_version) +
             "; nothing was written (allow a downgrade to write it).";
    case CheckedUpdateOutcome::kDeclined:
      return "The update was not confirmed." + nothing_sent;
    // The remaining outcomes are worded from two halves below, how the transfer ended and what the
    // version check found.
    default:
      break;
  }
  // An image taken whose version after fails the update is not called complete.
  const std::string ended = !result.transfer ? std::string()
                            : result.written() && !result.succeeded()
                                ? ByteCount(result.image_bytes) + " written and accepted."
                                : UpdateOutcomeText(*result.transfer, result.image_bytes);
  // With 13,597 bytes taken and version 1.3 read where 1.4 was expected, the halves join to
  // "13,597 bytes written and accepted. The repeater reports version 1.3 after the update, not
  // 1.4."
  const std::string after = VersionAfterText(result);
  return after.empty() ? ended : ended + " " + after;
}

}  // namespace tarvel
