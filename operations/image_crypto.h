// The primitives under image_signature.h, one file per back-end: libsodium
// (image_crypto_sodium.cpp) and the Windows system's BCrypt (image_crypto_win32.cpp, SHA-256
// only).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tarvel::crypto {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);
// False where BLAKE2b and Ed25519 are missing; the two below then always fail.
bool HasSignatures();
std::array<std::uint8_t, 64> Blake2b512(std::span<const std::uint8_t> bytes);
bool Ed25519Verify(std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message, std::span<const std::uint8_t, 32> key);

}  // namespace tarvel::crypto
