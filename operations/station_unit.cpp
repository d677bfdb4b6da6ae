/*
 * Takes one unit through a fixed sequence over the serial port: read the version, run the checked
 * update, save the configuration, read the version again. Each step writes what it learned into
 * one shared result, and the first failure or interruption fills in outcome, code and reason and
 * ends the run. Interruptions are asked for between steps and, through the progress adapter,
 * during the transfer; after one, the unit is read once more so that the result tells what it
 * holds. PASS or SKIPPED is set only at the very end, so an early return has to set its own
 * outcome first.
 */
#include "operations/station_unit.h"

#include <array>
#include <utility>

#include "device/commands.h"
#include "device/version_text.h"
#include "operations/fault_text.h"
#include "operations/update_text.h"

namespace tarvel {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the plan's clock rather than the system's, so start must come from plan.now as well. The
// cast drops fractions: 1999 microseconds count as 1 ms.
std::chrono::milliseconds Since(const StationUnitPlan& plan, Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(plan.now() - start);
}

std::string Version(const FirmwareVersion& version) {
  return VersionNumberText(version);
}

// A failed exchange: the line's fault is an error of the station, not of the unit, except a
// refusal, which the unit gave.
void FailedExchange(StationUnitResult& result, std::string_view what, const LinkFault& fault) {
  result.line_lost = fault.failure == Failure::kLineLost;
  switch (fault.failure) {
    case Failure::kRefused:
      result.outcome = UnitOutcome::kFail;
      result.code = "refused";
      break;
    case Failure::kLineLost:
      result.outcome = UnitOutcome::kError;
      result.code = "line-lost";
      break;
    case Failure::kNoReply:
      result.outcome = UnitOutcome::kError;
      result.code = "no-reply";
      break;
    // Whatever is neither a refusal, a lost line nor silence is recorded as a bad reply.
    default:
      result.outcome = UnitOutcome::kError;
      result.code = "bad-reply";
      break;
  }
  result.reason = std::string(what) + ": " + FaultText(fault);
}

// After an interruption, what the repeater holds now, as far as it still answers.
void ReadFinalState(SerialPort& port, StationUnitResult& result, StationUnitProgress& progress) {
  progress.Step(UnitStep::kFinalState);
  // The version is asked first and decides whether to go on: a repeater that does not answer it is
  // not asked for its configuration. On failure version_after keeps what an earlier step stored.
  if (const Outcome<FirmwareVersion> version = ReadFirmwareVersion(port); version) {
    result.version_after = *version;
  } else {
    // Appends, so the caller must have set the reason before.
    result.reason +=
        "; the version it now runs could not be read (" + FaultText(version.fault()) + ")";
    return;
  }
  // A failure here adds nothing to the reason; config_after then stays as it was.
  if (const Outcome<RepeaterConfig> config = LoadConfig(port); config) {
    result.config_after = *config;
  }
}

void Interrupted(SerialPort& port, StationUnitResult& result, StationUnitProgress& progress,
                 std::string_view where) {
  result.outcome = UnitOutcome::kInterrupted;
  result.code = "interrupted";
  // Set before ReadFinalState, which may add to it: "interrupted before the update; the version it
  // now runs could not be read (...)".
  result.reason = "interrupted " + std::string(where);
  ReadFinalState(port, result, progress);
}

// Forwards the transfer's progress and stops it at an interruption.
class TransferProgress : public UpdateProgress {
 public:
  // Both are kept as references, so the station's progress and the plan's function must outlive
  // this object; RunStationUnit creates it just for the one update call.
  TransferProgress(StationUnitProgress& outer, const std::function<bool()>& interrupt)
      : outer_(outer), interrupt_(interrupt) {}
  void SetRange(std::int32_t image_bytes) override { outer_.SetRange(image_bytes); }
  void SetPosition(std::int32_t acknowledged_bytes) override {
    outer_.SetPosition(acknowledged_bytes);
  }
  void Reached(UpdateStage stage) override { outer_.Reached(stage); }
  // Either source is enough to stop. The plan's function is asked first, and when it says true the
  // outer progress is not asked.
  bool StopRequested() override { return interrupt_() || outer_.StopRequested(); }

 private:
  StationUnitProgress& outer_;
  const std::function<bool()>& interrupt_;
};

// The update's end in the unit's words; true when the run goes on.
bool JudgeUpdate(SerialPort& port, const CheckedUpdateResult& update, StationUnitResult& result,
                 StationUnitProgress& progress) {
  result.updated = update.written();
  // Copied only when it was read, so a missing version does not clear a stored one.
  if (update.version_after) {
    result.version_after = update.version_after;
  }
  switch (update.outcome) {
    // The outcome is left alone here: the later steps may still fail, and RunStationUnit sets PASS
    // or SKIPPED when they have not.
    case CheckedUpdateOutcome::kComplete:
    case CheckedUpdateOutcome::kSkipped:
      return true;
    case CheckedUpdateOutcome::kDowngradeRefused:
      result.outcome = UnitOutcome::kFail;
      result.code = "downgrade-refused";
      // Relies on this outcome carrying both versions: without them there would have been nothing
      // to compare.
      result.reason = "the unit runs version " + Version(*update.version_before) +
                      ", newer than the image's " + Version(*update.expected_version) +
                      "; nothing was written";
      return false;
    case CheckedUpdateOutcome::kVersionBeforeFailed:
      FailedExchange(result, "no valid reply to the version request", update.fault);
      return false;
    case CheckedUpdateOutcome::kImageRefused:
      result.outcome = UnitOutcome::kError;
      result.code = "image-refused";
      result.reason = "the image " + update.image.error().text;
      return false;
    case CheckedUpdateOutcome::kStopped:
      // Interrupted talks to the port again, so this case costs further exchanges before the run
      // ends.
      Interrupted(port, result, progress, "during the update (" + StoppedAtText(update) + ")");
      return false;
    case CheckedUpdateOutcome::kWrongVersionAfter:
      result.outcome = UnitOutcome::kFail;
      result.code = "wrong-version";
      result.reason = "the unit runs version " + Version(*update.version_after) +
                      " after the update, not " + Version(*update.expected_version);
      return false;
    case CheckedUpdateOutcome::kVersionAfterFailed:
      FailedExchange(result, "the version after the update", update.fault);
      return false;
    // The remaining outcomes, a failed transfer among them. The fault picks the code, so a block
    // the unit refused gives FAIL and a lost line ERROR; the text only adds how far the update
    // came.
    default: {
      const std::string stopped = StoppedAtText(update);
      std::string what = update.fault.failure == Failure::kLineLost
                             ? "the line was lost during the update"
                             : "the update failed";
      if (!stopped.empty()) {
        what += " (" + stopped + ")";
      }
      FailedExchange(result, what, update.fault);
      return false;
    }
  }
}

}  // namespace

// These names go into the records and ParseUnitOutcomeName compares against them, so changing one
// makes lines already written unreadable.
std::string_view UnitOutcomeName(UnitOutcome outcome) {
  switch (outcome) {
    case UnitOutcome::kPass:
      return "PASS";
    case UnitOutcome::kSkipped:
      return "SKIPPED";
    case UnitOutcome::kFail:
      return "FAIL";
    case UnitOutcome::kError:
      return "ERROR";
    case UnitOutcome::kInterrupted:
      return "INTERRUPTED";
  }
  // Reached only by a value outside the enumerators.
  return "ERROR";
}

StationUnitResult RunStationUnit(SerialPort& port, const StationUnitPlan& plan,
                                 StationUnitProgress& progress) {
  StationUnitResult result;
  result.image_bytes = static_cast<std::int32_t>(plan.image.size());
  const Clock::time_point start = plan.now();
  // Each exit goes through here, so the total time is set on failures too. The result is captured
  // by reference and would be copied without the move; after the call it is empty-handed and must
  // not be used again.
  const auto finish = [&]() -> StationUnitResult {
    result.total_time = Since(plan, start);
    return std::move(result);
  };

  progress.Step(UnitStep::kVersionBefore);
  Clock::time_point step = plan.now();
  const Outcome<FirmwareVersion> before = ReadFirmwareVersion(port);
  // Added, not assigned, because the last version check adds its own time: reads of 30 and 25 ms
  // give 55.
  result.version_time += Since(plan, step);
  if (!before) {
    FailedExchange(result, "no valid reply to the version request", before.fault());
    return finish();
  }
  result.version_before = *before;

  // Remembered separately, because a skipped update does not end the run and the final outcome is
  // chosen only after the last check.
  bool skipped = false;
  if (!plan.image.empty()) {
    if (plan.interrupt()) {
      Interrupted(port, result, progress, "before the update");
      return finish();
    }
    progress.Step(UnitStep::kUpdate);
    step = plan.now();
    CheckedUpdateOptions options =
        CheckedOptionsFor({plan.image, plan.manifest, plan.image_sha256},
                          {.rewrite_same_version = plan.update_when_current});
    // The update measures with the same clock as this run, so its times and those taken here can
    // be compared.
    options.now = plan.now;
    TransferProgress transfer(progress, plan.interrupt);
    CheckedUpdateResult update = RunCheckedUpdate(port, options, transfer);
    result.update_time = Since(plan, step);
    skipped = update.outcome == CheckedUpdateOutcome::kSkipped;
    // Judged before the move below, which empties update. The update's result is kept even when
    // the run ends here, so the caller still has its details.
    const bool go_on = JudgeUpdate(port, update, result, progress);
    result.update = std::move(update);
    if (!go_on) {
      return finish();
    }
  }

  if (plan.config) {
    if (plan.interrupt()) {
      Interrupted(port, result, progress, "before the configuration was written");
      return finish();
    }
    progress.Step(UnitStep::kConfiguration);
    step = plan.now();
    SaveRequest request;
    const RepeaterConfig wanted = *plan.config;
    // Ignores the configuration the repeater holds and returns the plan's whole, so nothing of the
    // old one is merged in. It refers to wanted, which therefore has to live until
    // SaveConfiguration returns.
    request.wanted = [&wanted](const RepeaterConfig&) { return wanted; };
    request.codes_given.fill(true);  // code for code, whatever rate the slot already runs
    const SaveResult saved = SaveConfiguration(port, request);
    result.config_time = Since(plan, step);
    // After a failed read there is no earlier configuration to report, so both fields stay empty.
    if (saved.outcome != SaveOutcome::kReadFailed) {
      result.config_before = saved.held;
      // Without a read-back after the write the repeater may hold either: nothing is claimed.
      if (saved.outcome != SaveOutcome::kUnknown) {
        result.config_after = saved.now();
      } else {
        result.config_after.reset();
      }
    }
    switch (saved.outcome) {
      case SaveOutcome::kWritten:
      case SaveOutcome::kUnchanged:
        // A save that reports success is still compared with the plan: the unit passes on what it
        // holds now, not on the save's own verdict.
        if (!SameWireContent(saved.now(), wanted)) {
          result.outcome = UnitOutcome::kFail;
          result.code = "config-differs";
          result.reason = "the configuration read back holds other codes than the profile's";
          return finish();
        }
        break;
      case SaveOutcome::kReadFailed:
        FailedExchange(result, "the configuration could not be read", saved.fault);
        return finish();
      case SaveOutcome::kDiffers:
        result.outcome = UnitOutcome::kFail;
        result.code = "config-differs";
        result.reason = "the configuration read back holds neither the old nor the written codes";
        return finish();
      default:
        // The fault decides between FAIL and ERROR here as well: a refused write is the unit's
        // failure, a missing reply the station's.
        FailedExchange(result,
                       saved.outcome == SaveOutcome::kNotWritten
                           ? "the configuration was not written"
                           : "no read-back after the configuration was written",
                       saved.fault);
        return finish();
    }
  }

  if (plan.interrupt()) {
    Interrupted(port, result, progress, "before the last version check");
    return finish();
  }
  progress.Step(UnitStep::kVersionAfter);
  step = plan.now();
  const Outcome<FirmwareVersion> after = ReadFirmwareVersion(port);
  result.version_time += Since(plan, step);
  if (!after) {
    FailedExchange(result, "no valid reply to the last version request", after.fault());
    return finish();
  }
  // Replaces the version read right after the update, so the result holds the latest one, read
  // after the configuration was saved.
  result.version_after = *after;
  // Compared only when there was both an image and a manifest. A run that just writes a
  // configuration accepts whatever version the unit has.
  if (plan.manifest && !plan.image.empty() && *after != plan.manifest->version) {
    result.outcome = UnitOutcome::kFail;
    result.code = "wrong-version";
    result.reason =
        "the unit runs version " + Version(*after) + ", not " + Version(plan.manifest->version);
    return finish();
  }
  result.outcome = skipped ? UnitOutcome::kSkipped : UnitOutcome::kPass;
  return finish();
}

}  // namespace tarvel
