/*
 * Turns an operator's choice of files into image bytes that passed the checks asked for, or into
 * one line of refusal. The manifest comes first because it can supply the image's path, its
 * expected digest and its version; then the image is read, judged and, with a trusted key, checked
 * against its signature. The first failing step returns, so later files are not even opened.
 */
#include "cli/image_choice.h"

#include <utility>

#include "cli/file_text.h"
#include "cli/image_file.h"
#include "operations/checked_update.h"
#include "operations/image_signature.h"

namespace tarvel::cli {

std::string FolderOf(const std::string& path) {
  // Both separators count on every platform, so "fw\m.json" splits after the backslash on Linux
  // too.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

Outcome<CheckedImage, std::string> LoadCheckedImage(const ImageChoice& choice) {
  CheckedImage image;
  image.path = choice.image_path;
  if (!choice.manifest_path.empty()) {
    const Checked<std::string> text = ReadTextFile("manifest", choice.manifest_path);
    if (!text.value) {
      return FailWith(text.error);
    }
    ParsedManifest parsed = ParseImageManifest(*text.value);
    if (!parsed.manifest) {
      return FailWith(choice.manifest_path + ": " + parsed.error);
    }
    image.manifest = std::move(parsed.manifest);
    // A path given by the operator wins over the manifest's name, yet the file is still held to
    // that manifest. Otherwise "fw/m.json" naming "a.bin" gives "fw/a.bin", and a bare "m.json"
    // gives "a.bin".
    if (image.path.empty()) {
      image.path = FolderOf(choice.manifest_path) + image.manifest->image;
    }
  }
  Checked<std::vector<std::uint8_t>> read = ReadImageFile(image.path);
  if (!read.value) {
    return FailWith(read.error);
  }
  image.bytes = std::move(*read.value);
  image.name = BaseName(image.path);
  // Hashed from the bytes in memory, the same ones that are judged below and returned, so a file
  // changed on disk meanwhile makes no difference.
  image.sha256 = Sha256Hex(image.bytes);
  const ImageAcceptance accepted =
      image.manifest ? AcceptImage(image.bytes, choice.force, *image.manifest, image.sha256)
                     : AcceptImage(image.bytes, choice.force);
  if (!accepted.accepted()) {
    // The verdict only shapes the message here; the image is already refused. Just the foreign
    // kind gets the force hint, and only if the caller named an option for it.
    switch (accepted.verdict) {
      case ImageVerdict::kManifest:
        return FailWith(image.path + " " + accepted.problem + "; nothing was sent");
      case ImageVerdict::kForeign:
        return FailWith(image.path + ": " + accepted.problem +
                        (choice.force_option.empty()
                             ? std::string()
                             : " (" + choice.force_option + " writes it anyway)"));
      default:
        return FailWith(image.path + " " + accepted.problem);
    }
  }
  if (choice.trusted_key_path.empty()) {
    return image;
  }
  // Asked before the key is read, so that a build without signature support says so instead of
  // complaining about a file.
  if (!CanCheckSignatures()) {
    return FailWith("this build of tarvelctl cannot check minisign signatures (" +
                    choice.key_option + ")");
  }
  const Checked<std::string> key = ReadTextFile("trusted key", choice.trusted_key_path);
  if (!key.value) {
    return FailWith(key.error);
  }
  const std::string signature_path = image.path + ".minisig";
  const Checked<std::string> signature = ReadTextFile("signature", signature_path);
  if (!signature.value) {
    return FailWith(signature.error + " (an image needs its minisign signature beside it with " +
                    choice.key_option + "); nothing was sent");
  }
  // The manifest's version takes precedence; choice.version counts only without a manifest. With
  // neither, the check is given no version.
  const std::optional<FirmwareVersion> version =
      image.manifest ? std::optional(image.manifest->version) : choice.version;
  const SignatureCheck check =
      CheckImageSignature(image.bytes, *signature.value, *key.value, version);
  if (!check.good) {
    return FailWith("the signature " + signature_path + " " + check.problem + "; nothing was sent");
  }
  return image;
}

}  // namespace tarvel::cli
