// Arbitrary reply payloads into the decoders of the version, counters and configuration replies,
// and a decoded configuration through the display of its slots. The checks below catch a decoder
// that reads past its layout or takes a field from bytes that did not arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/display_text.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::int32_t BigEndian32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                   std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

void DecodeVersion(std::span<const std::uint8_t> reply) {
  tarvel::FirmwareVersion version{-1, -1};
  const bool decoded = tarvel::DecodeVersionReply(reply, version);
  Check(decoded == (reply.size() >= tarvel::kVersionReplyBytes));
  if (!decoded) {
    Check(version == tarvel::FirmwareVersion{-1, -1});
    return;
  }
  Check(version.major == reply[1] && version.minor == reply[2]);
  Check(!tarvel::VersionText(version.major, version.minor).empty());
}

void DecodeCounters(std::span<const std::uint8_t> reply) {
  tarvel::StatusCounters counters;
  counters.can0.fill(7);
  const tarvel::StatusCounters before = counters;
  const bool decoded = tarvel::DecodeCountersReply(reply, counters);
  Check(decoded == (reply.size() >= tarvel::kCountersReplyBytes));
  if (!decoded) {
    Check(counters == before);
    return;
  }
  for (int k = 0; k < tarvel::kCounterCount; ++k) {
    Check(counters.at(k) == BigEndian32(reply.subspan(1 + 4 * static_cast<std::size_t>(k), 4)));
  }
}

void DecodeConfig(std::span<const std::uint8_t> reply) {
  tarvel::RepeaterConfig config = tarvel::DefaultConfig();
  const tarvel::RepeaterConfig before = config;
  const bool decoded = tarvel::DecodeConfigPayload(reply, config);
  Check(decoded == (reply.size() >= tarvel::kConfigPayloadBytes));
  if (!decoded) {
    Check(config == before);
    return;
  }
  // The codes decoded travel back unchanged.
  const auto encoded = tarvel::EncodeConfigPayload(reply[0], config);
  for (std::size_t i = 0; i + 1 < encoded.size(); ++i) {
    Check(encoded[i] == reply[i]);
  }
  Check(encoded.back() == (reply[tarvel::kConfigPayloadBytes - 1] & 0x03));
  tarvel::RecomputeRatesFromCodes(config);
  for (const tarvel::BitTiming& slot : config.slots) {
    Check(!tarvel::SlotText(slot).empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> reply(data, size);
  DecodeVersion(reply);
  DecodeCounters(reply);
  DecodeConfig(reply);
  return 0;
}
