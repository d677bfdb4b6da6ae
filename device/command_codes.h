// Command codes of the repeater's protocol. A reply carries its command's code with bit 7 set.
#pragma once

#include <cstdint>

namespace tarvel {

inline constexpr std::uint8_t kCmdReadFirmwareVersion = 0x01;
inline constexpr std::uint8_t kCmdReadStatusCounters = 0x03;
inline constexpr std::uint8_t kCmdReadConfig = 0x05;
inline constexpr std::uint8_t kCmdWriteConfig = 0x06;
inline constexpr std::uint8_t kCmdBeginUpdate = 0x11;
inline constexpr std::uint8_t kCmdWriteUpdateBlock = 0x12;
inline constexpr std::uint8_t kCmdEndUpdate = 0x13;

// The most firmware bytes one WriteUpdateBlock request carries.
inline constexpr int kMaxUpdateBlockBytes = 512;

constexpr std::uint8_t ReplyCode(std::uint8_t command) {
  return static_cast<std::uint8_t>(command | 0x80);
}

}  // namespace tarvel
