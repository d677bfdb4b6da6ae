/*
 * Hashes an image and judges its minisign signature, leaving the cryptography to the crypto
 * functions and the reading of both texts to the minisign parsers. The check goes from form to
 * substance: parse key and signature, compare key ids, verify the image, verify the trusted
 * comment, then look for the version in it. The first step that fails returns its reason, so a
 * GoodSignature comes only from the last line.
 */
#include "operations/image_signature.h"

#include <cstdio>
#include <vector>

#include "device/version_text.h"
#include "operations/image_crypto.h"
#include "operations/image_manifest.h"
#include "operations/minisign_format.h"

namespace tarvel {

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : crypto::Sha256(bytes)) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

bool CanCheckSignatures() {
  return crypto::HasSignatures();
}

Outcome<GoodSignature, std::string> CheckImageSignature(std::span<const std::uint8_t> image,
                                                        std::string_view signature_text,
                                                        std::string_view public_key_text,
                                                        std::optional<FirmwareVersion> version) {
  if (!crypto::HasSignatures()) {
    return FailWith("cannot be checked: this build has no minisign signature check");
  }
  const Outcome<MinisignPublicKey, std::string> key = ParseMinisignPublicKey(public_key_text);
  if (!key) {
    return "cannot be checked: the trusted key is " + key.error();
  }
  const Outcome<MinisignSignature, std::string> read = ParseMinisignSignature(signature_text);
  if (!read) {
    return "file is " + read.error();
  }
  const MinisignSignature& signature = *read;
  // Equal ids prove nothing by themselves. Comparing them first lets a wrong key be reported by
  // name instead of as a failed verification.
  if (signature.key_id != key->key_id) {
    return "was made with key " + MinisignKeyIdText(signature.key_id) + ", not the trusted key " +
           MinisignKeyIdText(key->key_id);
  }
  // signed_bytes only views this array, so it must live until the verification. In the legacy form
  // the zeros are never read.
  const std::array<std::uint8_t, 64> hash =
      signature.prehashed ? crypto::Blake2b512(image) : std::array<std::uint8_t, 64>{};
  const std::span<const std::uint8_t> signed_bytes =
      signature.prehashed ? std::span<const std::uint8_t>(hash) : image;
  if (!crypto::Ed25519Verify(signature.signature, signed_bytes, key->key)) {
    return FailWith(
        "does not match the image (the image or its signature was changed, or another "
        "file was signed)");
  }
  // The signed message is the 64 signature bytes directly followed by the comment's text: "version
  // 1.4" makes 64 + 11 = 75 bytes.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!crypto::Ed25519Verify(signature.global_signature, global, key->key)) {
    return FailWith("has a trusted comment that the key did not sign (it was changed)");
  }
  // Stays below the global check, which is what ties the comment to the key.
  if (version && !CommentNamesVersion(signature.trusted_comment, *version)) {
    return "does not name version " + VersionNumberText(*version) + " in its trusted comment (\"" +
           signature.trusted_comment + "\"; sign with minisign -S -t \"version " +
           VersionNumberText(*version) + "\")";
  }
  return GoodSignature{signature.trusted_comment};
}

}  // namespace tarvel
