// CRC of a firmware image as the repeater's boot loader checks it.
#pragma once

#include <cstdint>
#include <span>

namespace tarvel {

// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial value 0xFFFF, no final XOR.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

}  // namespace tarvel
