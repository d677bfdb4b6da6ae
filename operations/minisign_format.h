// minisign's two files, as Debian's `minisign` writes them: the public key ("minisign.pub": an
// untrusted comment line, then base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key) and
// the signature beside a file ("FILE.minisig": an untrusted comment line, base64 of the algorithm
// ("ED": the signature is over the file's BLAKE2b-512 hash, minisign's default; "Ed": over the
// file itself, the legacy form), the key id and the 64-byte signature, then the trusted comment
// line and base64 of the global signature over the signature and the trusted comment). Reading
// only: the cryptography is in image_signature.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/outcome.h"

namespace tarvel {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = true;  // "ED"; false: "Ed"
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The key or signature, or why the text is none: "the second line is not a minisign public key
// (base64 of an Ed25519 key)".
Outcome<MinisignPublicKey, std::string> ParseMinisignPublicKey(std::string_view text);
Outcome<MinisignSignature, std::string> ParseMinisignSignature(std::string_view text);

// The key id as minisign prints it ("8A3F4C21D0E5B697": the 8 bytes as a little-endian number).
std::string MinisignKeyIdText(const MinisignKeyId& id);

}  // namespace tarvel
