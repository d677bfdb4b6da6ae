// A whole checked update, once for every front end that writes images with checks around the
// transfer (tarvelctl, the page): the image accepted (the size rule, then a file that
// recognisably is something else only when forced), the version the repeater runs before, the
// operator's confirmation, the transfer, the version after (and, when one is expected, that it is
// that one). Front ends keep their words and controls: what they ask, how they draw the progress,
// how they say the outcome. The options and the result are where further checks go (an image's
// digest and signature before anything is sent, a version the unit must not go back from).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "device/firmware_update.h"
#include "device/status_counters.h"
#include "link/outcome.h"
#include "operations/image_manifest.h"

namespace tarvel {

class SerialPort;

// Which rule refused an image: the front ends tell them apart (a foreign file may still be
// written when the operator says so; the Python module raises a class of its own for a manifest).
enum class ImageProblem {
  kSize,      // empty or larger than kMaxImageBytes
  kForeign,   // recognisably something else (a picture, a hex file, ...) and not forced
  kManifest,  // not the image its manifest describes (size or SHA-256)
};

struct RefusedImageReason {
  ImageProblem problem = ImageProblem::kSize;
  // kSize: "is empty (a firmware image holds 1 byte to 16 MiB)", for "The image ..." or "image
  // file PATH ..."; kManifest: "is 13,596 bytes, the manifest says 13,597: ..." for the same;
  // kForeign: "This file looks like a PNG picture, not a raw firmware image: ...".
  std::string text;
};

// The image may be written, or the rule that refused it and why.
using ImageAcceptance = Outcome<Done, RefusedImageReason>;

// The size rule first, then, unless force, whether the bytes are recognisably no raw image. No
// port is needed: a front end may ask before it opens one.
ImageAcceptance AcceptImage(std::span<const std::uint8_t> image, bool force);
// With a manifest, if there is one: the size rule, then the size and SHA-256 (the front end's
// Sha256Hex of the image, hexadecimal) against the manifest's, then the kinds of file unless force.
ImageAcceptance AcceptImage(std::span<const std::uint8_t> image, bool force,
                            const std::optional<ImageManifest>& manifest, std::string_view sha256);

struct CheckedUpdateOptions {
  std::span<const std::uint8_t> image = {};
  bool force = false;    // write an image that looks like another kind of file
  bool dry_run = false;  // read the version before, write nothing
  // Asked with the version the repeater runs before anything is written: false writes nothing.
  // Nothing: no question (already asked, or not to be asked).
  std::function<bool(const FirmwareVersion& before)> confirm = nullptr;
  // The version the repeater must report after the update.
  std::optional<FirmwareVersion> expected_version = std::nullopt;
  // The image's manifest and the image's SHA-256 as the front end computed it: the image must
  // be the one it describes before anything is sent; the manifest's version is then the one
  // expected after, a unit that already runs it is skipped unless rewrite_same_version, and one
  // that runs a newer version is refused unless allow_downgrade.
  std::optional<ImageManifest> manifest = std::nullopt;
  std::string image_sha256 = {};
  bool rewrite_same_version = false;
  bool allow_downgrade = false;
  // The clock of the durations.
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// The image a checked update is to write, as a front end read and chose it: its bytes (which
// must outlive the options made of them), the manifest beside it with the image's SHA-256 as the
// front end computed it (hexadecimal), and a version the repeater must report after.
struct UpdateImage {
  std::span<const std::uint8_t> bytes = {};
  std::optional<ImageManifest> manifest = std::nullopt;
  std::string sha256 = {};
  std::optional<FirmwareVersion> expected_version = std::nullopt;
};

// What the operator chose beside the image.
struct UpdateChoices {
  bool write_foreign = false;         // an image that looks like another kind of file
  bool rewrite_same_version = false;  // into a repeater that already runs the manifest's version
  bool allow_downgrade = false;       // a manifest's version older than the repeater's
  bool dry_run = false;               // read the version before, write nothing
};

// The options of a checked update of `image` as the operator chose; the front end adds its
// question (confirm) and its clock where it has them.
CheckedUpdateOptions CheckedOptionsFor(const UpdateImage& image, const UpdateChoices& choices);

enum class CheckedUpdateOutcome {
  kComplete,             // written and accepted, and the version after read (and as expected)
  kImageRefused,         // the image was not accepted; nothing was sent
  kVersionBeforeFailed,  // the version before could not be read; nothing was written
  kPlanned,              // a dry run: the version was read, nothing written
  kSkipped,              // the unit already runs the manifest's version; nothing was written
  kDowngradeRefused,     // the unit runs a newer version than the manifest's; nothing written
  kDeclined,             // not confirmed; nothing was written
  kTransferFailed,       // the transfer stopped at a failed exchange (transfer says which)
  kStopped,              // the transfer was stopped (Ctrl-C) between blocks
  kVersionAfterFailed,   // written and accepted, but the version after could not be read
  kWrongVersionAfter,    // written and accepted, but the repeater reports another version
};

struct CheckedUpdateResult {
  CheckedUpdateOutcome outcome = CheckedUpdateOutcome::kImageRefused;
  ImageAcceptance image = Done{};  // kImageRefused: why
  std::int32_t image_bytes = 0;    // clamped to INT32_MAX, which the size rule refuses anyway
  std::uint16_t crc = 0;           // Crc16 of the image, when it was accepted
  // The version the repeater reported before; when it did not answer, fault says why.
  std::optional<FirmwareVersion> version_before;
  // How the transfer ended (its fault, the bytes the repeater acknowledged), when it ran.
  std::optional<UpdateResult> transfer;
  // Read after a complete transfer; when it did not answer, fault says why.
  std::optional<FirmwareVersion> version_after;
  std::optional<FirmwareVersion> expected_version;
  LinkFault
      fault;  // of the exchange that failed: the version before, the transfer, the version after
  std::chrono::milliseconds transfer_time{0};  // from the transfer's start to its end
  std::chrono::milliseconds total_time{0};     // from the version before to the end

  // The repeater took the whole image (kComplete, kVersionAfterFailed, kWrongVersionAfter).
  bool written() const;
  // Nothing went wrong: kComplete, kPlanned, or a version after that was not read but not
  // expected either.
  bool succeeded() const;
  std::int32_t acknowledged_bytes() const { return transfer ? transfer->acknowledged_bytes : 0; }
};

// Runs the checked update over port; progress sees the transfer. Blocks for its exchanges.
CheckedUpdateResult RunCheckedUpdate(SerialPort& port, const CheckedUpdateOptions& options,
                                     UpdateProgress& progress);

}  // namespace tarvel
