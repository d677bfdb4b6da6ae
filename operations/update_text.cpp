#include "operations/update_text.h"

#include "device/display_text.h"
#include "operations/fault_text.h"
#include "operations/image_check.h"

namespace tarvel {

std::string UpdateOutcomeText(const UpdateResult& result, std::int32_t image_bytes) {
  const std::string of_total =
      GroupedNumber(result.acknowledged_bytes) + " of " + GroupedNumber(image_bytes) + " bytes";
  const std::string cause =
      std::string(kCommunicationFailureText) + ": " + FaultText(result.fault) + ".";
  const std::string again = " Run update again: it starts from the beginning.";
  switch (result.outcome) {
    case UpdateOutcome::kComplete:
      return std::string(kUpdateCompleteText) + ": " + ByteCount(image_bytes) +
             " written and accepted.";
    case UpdateOutcome::kImageRejected:
      return "The image " + ImageSizeProblem(image_bytes) + ".";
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
      return cause + " All " + GroupedNumber(image_bytes) +
             " bytes were acknowledged, but the repeater did not accept the end of the update, "
             "where it checks the image's length and CRC: it has not confirmed the new firmware." +
             again;
    case UpdateOutcome::kStopped:
      return "The update was stopped after " + of_total +
             ": the repeater holds an incomplete image and still runs its present firmware." +
             again;
  }
  return cause + again;
}

}  // namespace tarvel
