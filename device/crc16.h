// CRC of a firmware image as the repeater's boot loader checks it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvel {

// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial value 0xFFFF, no final XOR.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// How tarvelctl and the simulator write a CRC: "0x" and four upper-case hex digits.
std::string Crc16Text(std::uint16_t crc);

}  // namespace tarvel
