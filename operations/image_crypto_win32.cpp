#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <stdexcept>

#include "operations/image_crypto.h"

namespace tarvel::crypto {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> digest{};
  // BCryptHash (Windows 10) would be one call; the provider and hash handles work from Windows 7.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
    throw std::runtime_error("the system offers no SHA-256 (BCrypt)");
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool done = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  // BCryptHashData takes at most 4 GiB at a time; an image is at most 16 MiB.
  done = done && BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()),
                                static_cast<ULONG>(bytes.size()), 0) == 0;
  done = done && BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
  if (hash != nullptr) {
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!done) {
    throw std::runtime_error("SHA-256 failed (BCrypt)");
  }
  return digest;
}

bool HasSignatures() {
  return false;
}

std::array<std::uint8_t, 64> Blake2b512(std::span<const std::uint8_t>) {
  return {};
}

bool Ed25519Verify(std::span<const std::uint8_t, 64>, std::span<const std::uint8_t>,
                   std::span<const std::uint8_t, 32>) {
  return false;
}

}  // namespace tarvel::crypto
