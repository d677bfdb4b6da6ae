// The image an update writes, as the operator names it, checked before any port is opened: the
// carried image, a file, or bytes a front end already holds; with a manifest (the image beside
// it unless one is named), a trusted minisign key (the signature IMAGE.minisig beside the image)
// and an expected version. tarvelctl and the Python module share the checks and their sentences;
// each names its own options in them (UpdateWords).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/status_counters.h"
#include "link/outcome.h"
#include "operations/checked_update.h"
#include "operations/image_manifest.h"

namespace tarvel::cli {

// How a front end names its options in a refusal: "--force" or "force=True".
struct UpdateWords {
  std::string force;            // the switch that writes a refused kind of file; empty: none
  std::string allow_downgrade;  // the switch that writes an older image
  std::string manifest;
  std::string trusted_key;
  std::string image;
  std::string expect_version;
};
// tarvelctl update's options.
UpdateWords CommandLineUpdateWords();

struct ImageChoice {
  std::optional<std::string> path;                 // a file (an empty name is refused)
  std::optional<std::vector<std::uint8_t>> bytes;  // or the image itself (when no path)
  std::string manifest_path;                       // empty: no manifest
  std::string trusted_key_path;                    // empty: no signature check
  std::string expect_version;                      // empty: none expected
  bool force = false;
};

// Which check refused the image: the Python module raises a class for each.
enum class ImageRefusal {
  kArgument,   // options that do not go together, an expected version that is no X.Y
  kImage,      // unreadable, empty, too large, or recognisably another kind of file
  kManifest,   // the manifest unreadable or no manifest, or the image not the one it describes
  kSignature,  // no key, no signature, or a signature that is not good
};

struct ChosenImage {
  std::vector<std::uint8_t> bytes;
  bool carried = false;
  std::string path;    // the file read, when the image came from one
  std::string name;    // for the record: the file's base name, "carried v1.3", "bytes"
  std::string text;    // "image v1.3 (13,597 bytes, CRC 0x...)", "image PATH (...)"
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::optional<ImageManifest> manifest;
  std::optional<FirmwareVersion> expected_version;  // as given; the manifest's is in manifest

  // What the checked update writes (its bytes are these, which must outlive it).
  UpdateImage ToWrite() const { return {bytes, manifest, sha256, expected_version}; }
};

// Why no image is chosen: which check refused it, and the sentence that says so.
struct RefusedImage {
  ImageRefusal refusal = ImageRefusal::kArgument;
  std::string looks_like;  // kForeign: what the image looks like ("a PNG picture")
  std::string text;
};
using ImageChoiceResult = Outcome<ChosenImage, RefusedImage>;

// Reads and checks everything the choice names: the manifest, the image (beside the manifest
// unless named), the image against the manifest and the acceptance rules, the expected version
// against the manifest's, the signature by the trusted key (naming the manifest's or the expected
// version in its trusted comment). Every refusal says that nothing was sent where it matters.
ImageChoiceResult ChooseImage(const ImageChoice& choice, const UpdateWords& words);

// The choices of tarvelctl's and the module's switches: one force (--force, force=True) writes
// both a file that looks like something else and a manifest's version into a unit that already
// runs it.
UpdateChoices SwitchChoices(bool force, bool dry_run, bool allow_downgrade);

// Why an image named `what` is not written: "image.hex: This file looks like an Intel HEX file,
// ... (--force writes it anyway)", "the image is empty (...)".
std::string RefusalText(const std::string& what, const RefusedImageReason& refused,
                        const UpdateWords& words);

// A unit that a manifest's version leaves alone: "PORT already runs version 1.4; nothing
// written (--force writes it again)" (kSkipped) or "PORT runs version 1.5, newer than the
// image's 1.4; nothing was sent (--allow-downgrade writes it)" (kDowngradeRefused).
std::string SkippedText(const std::string& port, const CheckedUpdateResult& result,
                        const UpdateWords& words);
std::string DowngradeText(const std::string& port, const CheckedUpdateResult& result,
                          const UpdateWords& words);

}  // namespace tarvel::cli
