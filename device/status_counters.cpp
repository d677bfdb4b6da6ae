#include "device/status_counters.h"

#include "device/big_endian.h"

namespace tarvel {
namespace {

constexpr std::array<std::string_view, kCounterCount> kCounterLabels = {
    "CAN0 TX count",      "CAN0 RX count",         "CAN0 Error count",
    "CAN0 Bus-off count", "CAN0 TX Warning count", "CAN0 RX Warning count",
    "CAN1 TX count",      "CAN1 RX count",         "CAN1 Error count",
    "CAN1 Bus-off count", "CAN1 TX Warning count", "CAN1 RX Warning count",
};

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
    // Two's complement reinterpretation, defined since C++20.
    const auto value = static_cast<std::int32_t>(
        ReadBigEndian(reply.subspan(1 + 4 * static_cast<std::size_t>(k), 4)));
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
