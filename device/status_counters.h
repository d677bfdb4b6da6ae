// The repeater's twelve status counters and the layouts of the two information replies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "link/outcome.h"

namespace tarvel {

inline constexpr int kCountersPerChannel = 6;
inline constexpr int kCounterCount = 2 * kCountersPerChannel;
// Reply code, then four bytes per counter.
inline constexpr std::size_t kCountersReplyBytes = 1 + 4 * kCounterCount;
// Reply code, major, minor.
inline constexpr std::size_t kVersionReplyBytes = 3;

struct FirmwareVersion {
  int major = 0;  // 0..255
  int minor = 0;  // 0..255

  friend bool operator==(const FirmwareVersion&, const FirmwareVersion&) = default;
};

// Held as signed 32-bit values: counts of 2^31 and more read as negative numbers.
struct StatusCounters {
  std::array<std::int32_t, kCountersPerChannel> can0{};
  std::array<std::int32_t, kCountersPerChannel> can1{};

  // Counter k in wire order: 0..5 are CAN0's, 6..11 CAN1's.
  std::int32_t at(int k) const {
    return k < kCountersPerChannel ? can0[static_cast<std::size_t>(k)]
                                   : can1[static_cast<std::size_t>(k - kCountersPerChannel)];
  }

  friend bool operator==(const StatusCounters&, const StatusCounters&) = default;
};

// The label of counter k (0..11) as the main window shows it, "CAN0 TX count" and so on.
std::string_view CounterLabel(int k);

// Decoders of the reply payloads, code byte included. A payload shorter than its layout is
// garbled; bytes beyond it are ignored. Neither looks at the code byte.
Outcome<FirmwareVersion> DecodeVersionReply(std::span<const std::uint8_t> reply);
Outcome<StatusCounters> DecodeCountersReply(std::span<const std::uint8_t> reply);

}  // namespace tarvel
