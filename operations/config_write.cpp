/*
 * Writes a configuration and lets the read-back, not the acknowledgement, decide whether it took
 * effect. WriteAndVerify records the acknowledgement, the verdict, the stored configuration and
 * the fault; WriteFailureText combines them into one sentence for the operator.
 */
#include "operations/config_write.h"

#include "device/commands.h"
#include "operations/fault_text.h"

namespace tarvel {

WriteResult WriteAndVerify(SerialPort& port, const RepeaterConfig& wanted,
                           const RepeaterConfig& before) {
  WriteResult result;
  const Ack ack = WriteConfig(port, wanted);
  result.acknowledged = ack.ok();
  if (!ack) {
    result.fault = ack.fault();
    if (ack.failure() == Failure::kStopped && ack.fault().code == 0) {
      // Stopped before the write went out: the repeater holds what it held.
      result.verdict = WriteVerdict::kNotWritten;
      result.stored = before;
      return result;
    }
    // No read-back is tried once the line is lost or a stop was asked for. The verdict keeps its
    // initial value, because the write may have arrived.
    if (ack.failure() == Failure::kLineLost || ack.failure() == Failure::kStopped) {
      return result;
    }
  }
  // Read back also after a failed write: silence after a write does not mean it did not happen.
  const Outcome<RepeaterConfig> read = LoadConfig(port);
  if (!read) {
    // After an unacknowledged write, the write's own fault stays as the cause. A stop during the
    // read replaces it, so that WriteFailureText reports an interruption.
    if (result.acknowledged || read.failure() == Failure::kStopped) {
      result.fault = read.fault();
    }
    return result;
  }
  result.stored = *read;
  // Tested first, so a wanted configuration equal to the old one on the wire counts as written.
  if (SameWireContent(result.stored, wanted)) {
    result.verdict = WriteVerdict::kWritten;
  } else if (!result.acknowledged && SameWireContent(result.stored, before)) {
    result.verdict = WriteVerdict::kNotWritten;
  } else {
    result.verdict = WriteVerdict::kDiffers;
  }
  return result;
}

// look_again is put in front of "to see what it holds", so it must be an instruction in lower case
// without a full stop. A verdict of kWritten gives an empty string.
std::string WriteFailureText(const WriteResult& result, std::string_view look_again) {
  const std::string cause = FaultText(result.fault);
  const std::string look(look_again);
  // Stops are handled before the verdicts, whose sentences would otherwise blame the repeater for
  // not acknowledging.
  if (result.fault.failure == Failure::kStopped && result.verdict != WriteVerdict::kWritten) {
    if (result.verdict == WriteVerdict::kNotWritten) {
      return "interrupted before the configuration went out; the repeater still holds the old one";
    }
    return result.acknowledged
               ? "interrupted after the repeater acknowledged the configuration, before it was "
                 "read back: " +
                     look + " to see what it holds"
               : "interrupted while the configuration was being written: the repeater may hold "
                 "the new one or the old one; " +
                     look + " to see what it holds";
  }
  switch (result.verdict) {
    case WriteVerdict::kWritten:
      return {};
    case WriteVerdict::kNotWritten:
      // A refusal is an answer, so it is kept apart from a write that was not acknowledged for
      // another cause.
      if (result.fault.failure == Failure::kRefused) {
        return "the repeater refused the configuration; it still holds the old one";
      }
      return "the repeater did not acknowledge the configuration (" + cause +
             "); it still holds the old one";
    case WriteVerdict::kDiffers:
      return "the configuration read back differs from the one written";
    case WriteVerdict::kUnknown:
      break;
  }
  // Only kUnknown gets this far, so neither the old nor the new configuration can be promised.
  if (!result.acknowledged && result.fault.failure == Failure::kRefused) {
    return "the repeater refused the configuration and it could not be read back: " + look +
           " to see what it holds";
  }
  return result.acknowledged
             ? "the configuration was acknowledged, but reading it back failed (" + cause + "); " +
                   look + " to see what the repeater holds"
             : "the repeater did not acknowledge the configuration (" + cause +
                   ") and it could not be read back: " + look + " to see what it holds";
}

}  // namespace tarvel
