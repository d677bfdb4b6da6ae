#include "device/status_counters.h"

namespace tarvel {
namespace {

constexpr std::array<std::string_view, kCounterCount> kCounterLabels = {
    "CAN0 TX count",      "CAN0 RX count",         "CAN0 Error count",
    "CAN0 Bus-off count", "CAN0 TX Warning count", "CAN0 RX Warning count",
    "CAN1 TX count",      "CAN1 RX count",         "CAN1 Error count",
    "CAN1 Bus-off count", "CAN1 TX Warning count", "CAN1 RX Warning count",
};

std::int32_t BigEndianInt32(std::span<const std::uint8_t, 4> bytes) {
  const std::uint32_t value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                              (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  // Two's complement reinterpretation, defined since C++20.
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::string_view CounterLabel(int k) {
  if (k < 0 || k >= kCounterCount) {
    return {};
  }
  return kCounterLabels[static_cast<std::size_t>(k)];
}

bool DecodeVersionReply(std::span<const std::uint8_t> reply, FirmwareVersion& version) {
  if (reply.size() < kVersionReplyBytes) {
    return false;
  }
  version.major = reply[1];
  version.minor = reply[2];
  return true;
}

bool DecodeCountersReply(std::span<const std::uint8_t> reply, StatusCounters& counters) {
  if (reply.size() < kCountersReplyBytes) {
    return false;
  }
  StatusCounters decoded;
  for (int k = 0; k < kCounterCount; ++k) {
    const std::int32_t value =
        BigEndianInt32(reply.subspan(1 + 4 * static_cast<std::size_t>(k)).first<4>());
    if (k < kCountersPerChannel) {
      decoded.can0[static_cast<std::size_t>(k)] = value;
    } else {
      decoded.can1[static_cast<std::size_t>(k - kCountersPerChannel)] = value;
    }
  }
  counters = decoded;
  return true;
}

}  // namespace tarvel
