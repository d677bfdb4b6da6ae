// Numbers in the repeater's requests and replies: most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvel {

// The number that bytes (at most four) hold.
constexpr std::uint32_t ReadBigEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (const std::uint8_t byte : bytes) {
    value = value << 8 | byte;
  }
  return value;
}

// Writes the low out.size() bytes of value into out.
constexpr void WriteBigEndian(std::span<std::uint8_t> out, std::uint32_t value) {
  for (std::size_t i = out.size(); i-- > 0;) {
    out[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace tarvel
