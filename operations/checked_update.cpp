/*
 * Writes a firmware image only after a chain of checks and records how far the chain got.
 * AcceptImage judges the bytes without a port. RunCheckedUpdate calls it first, then reads the
 * running version, compares it with the manifest's, asks for confirmation, transfers the image and
 * reads the version again. A stage that fails or declines sets its own outcome, and what was
 * learned up to there stays in the one CheckedUpdateResult.
 */
#include "operations/checked_update.h"

#include <algorithm>
#include <cstdint>

#include "device/commands.h"
#include "device/crc16.h"
#include "operations/image_check.h"
#include "operations/image_manifest.h"

namespace tarvel {
namespace {

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start,
                                std::chrono::steady_clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(end - start);
}

// Folds the three failed exchanges into kTransferFailed; which one it was stays readable in the
// result's transfer. The switch has no default, so a compiler that warns about unhandled
// enumerators can point here when one is added.
CheckedUpdateOutcome TransferOutcome(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::kComplete:
      return CheckedUpdateOutcome::kComplete;
    case UpdateOutcome::kStopped:
      return CheckedUpdateOutcome::kStopped;
    case UpdateOutcome::kImageRejected:
      return CheckedUpdateOutcome::kImageRefused;
    case UpdateOutcome::kBeginFailed:
    case UpdateOutcome::kBlockFailed:
    case UpdateOutcome::kEndFailed:
      break;
  }
  return CheckedUpdateOutcome::kTransferFailed;
}

}  // namespace

// force waives only the check for foreign files; the size rule holds either way.
ImageAcceptance AcceptImage(std::span<const std::uint8_t> image, bool force) {
  if (const Outcome<Done, std::string> size =
          CheckImageSize(static_cast<std::int64_t>(image.size()));
      !size) {
    return RefusedImageReason{ImageProblem::kSize, size.error()};
  }
  if (!force) {
    // An empty text means the bytes were not recognised as another kind of file.
    if (std::string foreign = ForeignImageText(RecogniseImage(image)); !foreign.empty()) {
      return RefusedImageReason{ImageProblem::kForeign, std::move(foreign)};
    }
  }
  return Done{};
}

// Like the size rule, a manifest mismatch cannot be forced. Without a manifest, sha256 is ignored.
// The last call repeats the size check, which has already passed by then.
ImageAcceptance AcceptImage(std::span<const std::uint8_t> image, bool force,
                            const std::optional<ImageManifest>& manifest, std::string_view sha256) {
  if (!manifest) {
    return AcceptImage(image, force);
  }
  if (const Outcome<Done, std::string> size =
          CheckImageSize(static_cast<std::int64_t>(image.size()));
      !size) {
    return RefusedImageReason{ImageProblem::kSize, size.error()};
  }
  if (const Outcome<Done, std::string> matched =
          CheckManifestMatch(*manifest, static_cast<std::int64_t>(image.size()), sha256);
      !matched) {
    return RefusedImageReason{ImageProblem::kManifest, matched.error()};
  }
  return AcceptImage(image, force);
}

CheckedUpdateOptions CheckedOptionsFor(const UpdateImage& image, const UpdateChoices& choices) {
  CheckedUpdateOptions options;
  options.image = image.bytes;
  options.force = choices.write_foreign;
  options.dry_run = choices.dry_run;
  options.expected_version = image.expected_version;
  options.manifest = image.manifest;
  options.image_sha256 = image.sha256;
  options.rewrite_same_version = choices.rewrite_same_version;
  options.allow_downgrade = choices.allow_downgrade;
  return options;
}

bool CheckedUpdateResult::written() const {
  return outcome == CheckedUpdateOutcome::kComplete ||
         outcome == CheckedUpdateOutcome::kVersionAfterFailed ||
         outcome == CheckedUpdateOutcome::kWrongVersionAfter;
}

// An unread version after the transfer is a failure only when a particular version was expected,
// because then nothing confirms it.
bool CheckedUpdateResult::succeeded() const {
  return outcome == CheckedUpdateOutcome::kComplete || outcome == CheckedUpdateOutcome::kPlanned ||
         outcome == CheckedUpdateOutcome::kSkipped ||
         (outcome == CheckedUpdateOutcome::kVersionAfterFailed && !expected_version);
}

CheckedUpdateResult RunCheckedUpdate(SerialPort& port, const CheckedUpdateOptions& options,
                                     UpdateProgress& progress) {
  CheckedUpdateResult result;
  // The manifest's version wins over options.expected_version. It is set before the first return,
  // so a refused image's result carries it too.
  result.expected_version =
      options.manifest ? std::optional(options.manifest->version) : options.expected_version;
  // The minimum is taken as size_t before narrowing: 3,221,225,472 bytes become 2,147,483,647
  // instead of a negative count.
  result.image_bytes = static_cast<std::int32_t>(
      std::min<std::size_t>(options.image.size(), static_cast<std::size_t>(INT32_MAX)));
  result.image = AcceptImage(options.image, options.force, options.manifest, options.image_sha256);
  // The outcome still has its initial kImageRefused here, and total_time stays 0 because the clock
  // has not started.
  if (!result.image) {
    return result;
  }
  result.crc = Crc16(options.image);
  const auto started = options.now();

  // A repeater that cannot answer this will not take an image either.
  const Outcome<FirmwareVersion> before = ReadFirmwareVersion(port);
  if (!before) {
    result.outcome = CheckedUpdateOutcome::kVersionBeforeFailed;
    result.fault = before.fault();
    result.total_time = Since(started, options.now());
    return result;
  }
  result.version_before = *before;
  // Without a manifest, kUpgrade lets the run pass both version branches below, so an
  // expected_version alone neither skips nor refuses an update.
  const VersionStep step = options.manifest ? CompareVersions(*before, options.manifest->version)
                                            : VersionStep::kUpgrade;
  // The order matters: the version rules come before the dry run, so a dry run also reports
  // kSkipped or kDowngradeRefused, and the operator is not asked about an update that would not go
  // ahead.
  if (step == VersionStep::kSame && !options.rewrite_same_version) {
    result.outcome = CheckedUpdateOutcome::kSkipped;
  } else if (step == VersionStep::kDowngrade && !options.allow_downgrade) {
    result.outcome = CheckedUpdateOutcome::kDowngradeRefused;
  } else if (options.dry_run) {
    result.outcome = CheckedUpdateOutcome::kPlanned;
  } else if (options.confirm && !options.confirm(*before)) {
    result.outcome = CheckedUpdateOutcome::kDeclined;
  } else {
    const auto transfer_started = options.now();
    result.transfer = RunFirmwareUpdate(port, options.image, progress);
    result.transfer_time = Since(transfer_started, options.now());
    result.outcome = TransferOutcome(result.transfer->outcome);
    result.fault = result.transfer->fault;
  }
  // Only the transfer branch can have set kComplete, so the second read never follows a run that
  // wrote nothing.
  if (result.outcome == CheckedUpdateOutcome::kComplete) {
    // What the repeater runs now, read rather than assumed.
    const Outcome<FirmwareVersion> after = ReadFirmwareVersion(port);
    if (!after) {
      result.outcome = CheckedUpdateOutcome::kVersionAfterFailed;
      result.fault = after.fault();
    } else {
      result.version_after = *after;
      // version_after is already stored, so a front end can name the version found beside the one
      // expected.
      if (result.expected_version && !(*after == *result.expected_version)) {
        result.outcome = CheckedUpdateOutcome::kWrongVersionAfter;
      }
    }
  }
  result.total_time = Since(started, options.now());
  return result;
}

}  // namespace tarvel
