/*
 * Settles which firmware bytes an update uses and whether they may be used, and words the
 * refusals. ChooseImage takes the bytes from a path, a manifest's image, the caller's memory or
 * the carried image, then runs the acceptance, version and signature checks on that one copy. The
 * first check that fails ends the choice with a kind of refusal and a text. Switch names come in
 * through UpdateWords, so the messages fit whichever front end asks.
 */
#include "cli/update_image.h"

#include <utility>

#include "cli/cmd_update.h"
#include "cli/file_text.h"
#include "cli/image_file.h"
#include "device/firmware_image.h"
#include "device/version_text.h"
#include "operations/image_check.h"
#include "operations/image_signature.h"

namespace tarvel::cli {
namespace {

// The folder part of a path, with its separator ("fw/" for "fw/m.json"); empty for a bare name.
std::string FolderOf(const std::string& path) {
  // The separator stays on so that a file name can be appended directly. A bare "m.json" gives an
  // empty folder, which leaves the image's name relative to the current directory.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The middle field stays empty here; ChooseImage fills it in afterwards for a foreign image.
RefusedImage Refused(ImageRefusal refusal, std::string text) {
  return {refusal, {}, std::move(text)};
}

}  // namespace

// The values are matched by position, so two swapped strings would still compile and make messages
// name the wrong switch.
UpdateWords CommandLineUpdateWords() {
  return {"--force",       "--allow-downgrade", "--manifest",
          "--trusted-key", "--image",           "--expect-version"};
}

std::string RefusalText(const std::string& what, const RefusedImageReason& refused,
                        const UpdateWords& words) {
  // Only a foreign image is offered the force switch; for other problems the text gives no way
  // round.
  if (refused.problem != ImageProblem::kForeign) {
    return what + " " + refused.text;
  }
  // A front end without such a switch (the station) says only what the file looks like.
  return what + ": " + refused.text +
         (words.force.empty() ? std::string() : " (" + words.force + " writes it anyway)");
}

// A named path wins over everything, then bytes in memory, then the image a manifest names; the
// carried image is used when none of these is given.
ImageChoiceResult ChooseImage(const ImageChoice& choice, const UpdateWords& words) {
  ChosenImage chosen;
  std::optional<std::string> path = choice.path;
  // Where the signature of the image would lie: beside the file the image is, or is named as.
  std::optional<std::string> signed_path = path;
  if (!choice.manifest_path.empty()) {
    const Outcome<std::string, std::string> text = ReadTextFile("manifest", choice.manifest_path);
    if (!text) {
      return Refused(ImageRefusal::kManifest, text.error());
    }
    const ParsedManifest parsed = ParseImageManifest(*text);
    if (!parsed) {
      return Refused(ImageRefusal::kManifest, choice.manifest_path + ": " + parsed.error());
    }
    chosen.manifest = *parsed;
    // The image the manifest names, beside it, unless the image is named or given.
    const std::string beside = FolderOf(choice.manifest_path) + parsed->image;
    // With "fw/m.json" naming "r.bin", this reads "fw/r.bin". Bytes already given are kept
    // instead, and the manifest then only describes them.
    if (!path && !choice.bytes) {
      path = beside;
    }
    // Set even when the bytes came from memory, so they can still be checked against the signature
    // lying beside the manifest's image name.
    if (!signed_path) {
      signed_path = beside;
    }
  }
  // An empty name is a script's empty variable, never a request for the carried image.
  if (path) {
    Outcome<std::vector<std::uint8_t>, std::string> read = ReadImageFile(*path);
    if (!read) {
      return Refused(ImageRefusal::kImage, read.error());
    }
    chosen.bytes = std::move(*read);
    chosen.path = *path;
    chosen.name = BaseName(*path);
    chosen.text = ImageText(false, *path, chosen.bytes);
  } else if (choice.bytes) {
    chosen.bytes = *choice.bytes;
    chosen.name = "bytes";
    chosen.text = ImageText(false, "from bytes", chosen.bytes);
  } else {
    const std::span<const std::uint8_t> carried = FirmwareImage();
    chosen.bytes.assign(carried.begin(), carried.end());
    chosen.carried = true;
    chosen.name = "carried v" + VersionNumberText({kFirmwareImageMajor, kFirmwareImageMinor});
    chosen.text = ImageText(true, "", chosen.bytes);
  }
  // The digest is taken from the bytes in memory, whatever their source, so the manifest check and
  // the signature check below concern the same data even if the file changes meanwhile.
  chosen.sha256 = Sha256Hex(chosen.bytes);
  const std::string what = path ? *path : std::string("the image");
  const ImageAcceptance accepted =
      AcceptImage(chosen.bytes, choice.force, chosen.manifest, chosen.sha256);
  if (!accepted) {
    const RefusedImageReason& reason = accepted.error();
    // A conflict with the manifest bypasses RefusalText, so its message never suggests forcing the
    // write.
    if (reason.problem == ImageProblem::kManifest) {
      return Refused(ImageRefusal::kManifest, what + " " + reason.text + "; nothing was sent");
    }
    RefusedImage refused = Refused(ImageRefusal::kImage, RefusalText(what, reason, words));
    if (reason.problem == ImageProblem::kForeign) {
      refused.looks_like = RecogniseImage(chosen.bytes).looks_like;
    }
    return refused;
  }
  if (!choice.expect_version.empty()) {
    chosen.expected_version = ParseVersionText(choice.expect_version);
    if (!chosen.expected_version) {
      return Refused(ImageRefusal::kArgument, words.expect_version + " '" + choice.expect_version +
                                                  "' is not MAJOR.MINOR (e.g. 1.3)");
    }
    // The two versions are compared only when both are given: 1.3 on the command line with 1.4 in
    // the manifest is refused. Without a manifest the expected version is just kept in the result.
    if (chosen.manifest && !(*chosen.expected_version == chosen.manifest->version)) {
      return Refused(ImageRefusal::kArgument, words.expect_version + " " + choice.expect_version +
                                                  " but the manifest says " +
                                                  VersionNumberText(chosen.manifest->version));
    }
  }
  if (!choice.trusted_key_path.empty()) {
    // This test has to come before the one for signed_path: a carried image has no such path
    // either, and would be described as bytes given by the caller.
    if (chosen.carried) {
      return Refused(ImageRefusal::kSignature,
                     "the carried image has no signature: " + words.trusted_key + " needs " +
                         words.manifest + " or " + words.image);
    }
    if (!signed_path) {
      return Refused(ImageRefusal::kSignature,
                     "an image given as bytes has no signature beside it: " + words.trusted_key +
                         " needs " + words.image + " as a path, or " + words.manifest);
    }
    // Asked before any key or signature is read, so a build without this ability says so instead
    // of complaining about a file.
    if (!CanCheckSignatures()) {
      return Refused(ImageRefusal::kSignature,
                     "this build of tarvelctl cannot check minisign "
                     "signatures (" +
                         words.trusted_key + ")");
    }
    const Outcome<std::string, std::string> key =
        ReadTextFile("trusted key", choice.trusted_key_path);
    if (!key) {
      return Refused(ImageRefusal::kSignature, key.error());
    }
    // The suffix is added to the whole name, extension included: "fw/r.bin" is checked with
    // "fw/r.bin.minisig".
    const std::string signature_path = *signed_path + ".minisig";
    const Outcome<std::string, std::string> signature = ReadTextFile("signature", signature_path);
    if (!signature) {
      return Refused(ImageRefusal::kSignature,
                     signature.error() + " (an image needs its minisign signature beside it with " +
                         words.trusted_key + "); nothing was sent");
    }
    // Where both versions exist they are equal by the check above, so the order of preference
    // cannot change the outcome. With neither, the signature is checked without a version.
    const std::optional<FirmwareVersion> version =
        chosen.manifest ? std::optional(chosen.manifest->version) : chosen.expected_version;
    const Outcome<GoodSignature, std::string> check =
        CheckImageSignature(chosen.bytes, *signature, *key, version);
    if (!check) {
      return Refused(ImageRefusal::kSignature, "the signature " + signature_path + " " +
                                                   check.error() + "; nothing was sent");
    }
  }
  return chosen;
}

// Force covers a foreign image and a rewrite of the same version, but not a downgrade, which needs
// its own switch.
UpdateChoices SwitchChoices(bool force, bool dry_run, bool allow_downgrade) {
  return {.write_foreign = force,
          .rewrite_same_version = force,
          .allow_downgrade = allow_downgrade,
          .dry_run = dry_run};
}

// Call this only for a result whose version_before is set, since it is read without a test.
std::string SkippedText(const std::string& port, const CheckedUpdateResult& result,
                        const UpdateWords& words) {
  return port + " already runs version " + VersionNumberText(*result.version_before) +
         "; nothing written (" + words.force + " writes it again)";
}

// Both version_before and expected_version must be set here, for the same reason.
std::string DowngradeText(const std::string& port, const CheckedUpdateResult& result,
                          const UpdateWords& words) {
  return port + " runs version " + VersionNumberText(*result.version_before) +
         ", newer than the image's " + VersionNumberText(*result.expected_version) +
         "; nothing was sent (" + words.allow_downgrade + " writes it)";
}

}  // namespace tarvel::cli
