#include <sodium.h>

#include <stdexcept>

#include "operations/image_crypto.h"

namespace tarvel::crypto {
namespace {

void Initialise() {
  // Safe to call again and from several threads; fails only without a source of randomness,
  // which verifying and hashing do not use.
  static const int ready = sodium_init();
  (void)ready;
}

}  // namespace

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes) {
  Initialise();
  std::array<std::uint8_t, 32> digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

bool HasSignatures() {
  return true;
}

std::array<std::uint8_t, 64> Blake2b512(std::span<const std::uint8_t> bytes) {
  Initialise();
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash(digest.data(), digest.size(), bytes.data(), bytes.size(), nullptr, 0);
  return digest;
}

bool Ed25519Verify(std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message, std::span<const std::uint8_t, 32> key) {
  Initialise();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                     key.data()) == 0;
}

}  // namespace tarvel::crypto
