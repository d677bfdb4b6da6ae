/*
 * Computes an image's checksum bit by bit, without a table, and formats it as text.
 */
#include "device/crc16.h"

#include <cstdio>

namespace tarvel {

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int bit = 0; bit < 8; ++bit) {
      // The low bit must be read before the shift drops it, since it decides the XOR.
      const bool carry = (crc & 1U) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (carry) {
        crc = static_cast<std::uint16_t>(crc ^ 0xA001U);
      }
    }
  }
  return crc;
}

std::string Crc16Text(std::uint16_t crc) {
  // Six characters and the terminator take 7 of the 8 bytes.
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(crc));
  return text;
}

}  // namespace tarvel
