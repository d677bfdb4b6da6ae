// The cryptography of an image check, natively (not in the page's build): the image's SHA-256 for
// its manifest, and its minisign signature checked against a trusted public key. libsodium does
// the work on Linux; the Windows build has SHA-256 from the system (BCrypt) and no signature
// check (a trusted key is refused there, with that reason).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "device/status_counters.h"
#include "link/outcome.h"

namespace tarvel {

// The SHA-256 of the bytes, 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// False where this build cannot check minisign signatures (the Windows build).
bool CanCheckSignatures();

// A signature that the trusted key made over the image.
struct GoodSignature {
  std::string trusted_comment;  // "version 1.4", signed with the image
};

// Checks `image` against its minisign signature file's text with the public key file's text:
// both files readable, the key id the trusted key's, the signature over the image (its
// BLAKE2b-512 hash for "ED", the image itself for "Ed"), the global signature over the signature
// and the trusted comment; with `version`, the trusted comment must name it ("version 1.4").
// Why not, after "the image's signature": "was made with key 1A2B..., not the trusted key
// 3C4D...", "does not match the image", "has a trusted comment that the key did not sign",
// "does not name version 1.4 in its trusted comment (...)".
Outcome<GoodSignature, std::string> CheckImageSignature(std::span<const std::uint8_t> image,
                                                        std::string_view signature_text,
                                                        std::string_view public_key_text,
                                                        std::optional<FirmwareVersion> version);

}  // namespace tarvel
