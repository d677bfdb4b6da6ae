// One unit on a production station, start to end: the version it runs, the update when it
// needs one (the checked update, with the version after that the image must give), its
// configuration written code for code and read back, and the version once more. The outcome
// is one of a test record's (pass, skipped, fail, error, interrupted) with its reason, and
// everything a record keeps of the run: the versions and configurations before and after and
// each step's duration. Portable, without threads: a station runs one per unit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/firmware_update.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/outcome.h"
#include "operations/checked_update.h"
#include "operations/config_save.h"
#include "operations/image_manifest.h"

namespace tarvel {

class SerialPort;

enum class UnitOutcome {
  kPass,         // everything done and verified
  kSkipped,      // already on the version: no update; the configuration written and verified
  kFail,         // the unit failed a check: the version after, the read-back, a refusal (also
                 // of an image older than what it runs)
  kError,        // the line failed: no reply, garbled replies, the line lost (unplugged)
  kInterrupted,  // stopped by the operator (a second Ctrl-C) between exchanges
};

// "PASS", "SKIPPED", "FAIL", "ERROR", "INTERRUPTED".
std::string_view UnitOutcomeName(UnitOutcome outcome);

enum class UnitStep {
  kVersionBefore,
  kUpdate,
  kConfiguration,
  kVersionAfter,
  kFinalState,  // after an interruption: what the repeater then holds
};

struct StationUnitPlan {
  // The image to write; an empty image leaves the firmware alone.
  std::span<const std::uint8_t> image = {};
  // The image's manifest and the image's SHA-256: the checked update's rules (the image must be
  // the manifest's, a unit on its version is skipped, one on a newer version is refused, the
  // version after must be the manifest's). Without one the image is written to every unit.
  std::optional<ImageManifest> manifest = std::nullopt;
  std::string image_sha256 = {};
  bool update_when_current = false;  // write the image even to a unit that already runs it
  // The configuration to hold, code for code; nothing leaves it alone.
  std::optional<RepeaterConfig> config = std::nullopt;
  // A second Ctrl-C: true ends the run between exchanges (and between the update's blocks).
  std::function<bool()> interrupt = [] { return false; };
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// Sees the steps and the update's transfer.
class StationUnitProgress : public UpdateProgress {
 public:
  virtual void Step(UnitStep step) = 0;
};

struct StationUnitResult {
  UnitOutcome outcome = UnitOutcome::kError;
  // What went wrong, for every outcome but kPass and kSkipped: "the line was lost during the
  // update at 41 % (the adapter is gone: unplugged?)", "the read-back holds other codes".
  std::string reason;
  // A short code for a record and a script: "line-lost", "no-reply", "wrong-version", ...
  std::string code;
  bool line_lost = false;  // the port went away (an adapter pulled out)
  std::optional<FirmwareVersion> version_before;
  // Read after the update or at the end; nothing where it was not (a unit that failed first).
  std::optional<FirmwareVersion> version_after;
  std::optional<RepeaterConfig> config_before;
  // As read back; nothing where no read-back came (the repeater may hold either).
  std::optional<RepeaterConfig> config_after;
  bool updated = false;                       // the repeater took the whole image
  std::optional<CheckedUpdateResult> update;  // when an update ran
  std::int32_t image_bytes = 0;
  std::chrono::milliseconds version_time{0};  // both version reads
  std::chrono::milliseconds update_time{0};
  std::chrono::milliseconds config_time{0};
  std::chrono::milliseconds total_time{0};
};

StationUnitResult RunStationUnit(SerialPort& port, const StationUnitPlan& plan,
                                 StationUnitProgress& progress);

}  // namespace tarvel
