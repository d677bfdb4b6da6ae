/*
 * Turns the version and counters replies into plain structs and names each counter, with one index
 * order shared by the labels, the wire and StatusCounters::at.
 */
#include "device/status_counters.h"

#include "device/big_endian.h"

namespace tarvel {
namespace {

// Entry k must name what DecodeCountersReply stores for counter k, or a value would appear under
// another counter's label.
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

Outcome<FirmwareVersion> DecodeVersionReply(std::span<const std::uint8_t> reply) {
  if (reply.size() < kVersionReplyBytes) {
    return Failure::kGarbled;
  }
  FirmwareVersion version;
  version.major = reply[1];
  version.minor = reply[2];
  return version;
}

Outcome<StatusCounters> DecodeCountersReply(std::span<const std::uint8_t> reply) {
  if (reply.size() < kCountersReplyBytes) {
    return Failure::kGarbled;
  }
  StatusCounters decoded;
  // Counter k starts at byte 1 + 4 * k, past the code byte: k = 7 reads bytes 29 to 32 and lands
  // in can1[1].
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
  return decoded;
}

}  // namespace tarvel
