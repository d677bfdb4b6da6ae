// Arbitrary reply payloads into the decoders of the version, counters and configuration replies,
// and a decoded configuration through the display of its slots. The checks below catch a decoder
// that reads past its layout or takes a field from bytes that did not arrive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "fuzz_check.h"
#include "operations/outcome_words.h"

namespace {

using tarvel::fuzz::Check;

std::int32_t BigEndian32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::int32_t>(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                                   std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]});
}

void DecodeVersion(std::span<const std::uint8_t> reply) {
  const tarvel::Outcome<tarvel::FirmwareVersion> decoded = tarvel::DecodeVersionReply(reply);
  Check(decoded.ok() == (reply.size() >= tarvel::kVersionReplyBytes));
  if (!decoded) {
    Check(decoded.failure() == tarvel::Failure::kGarbled);
    return;
  }
  const tarvel::FirmwareVersion& version = *decoded;
  Check(version.major == reply[1] && version.minor == reply[2]);
  Check(!tarvel::VersionText(version.major, version.minor).empty());
}

void DecodeCounters(std::span<const std::uint8_t> reply) {
  const tarvel::Outcome<tarvel::StatusCounters> decoded = tarvel::DecodeCountersReply(reply);
  Check(decoded.ok() == (reply.size() >= tarvel::kCountersReplyBytes));
  if (!decoded) {
    Check(decoded.failure() == tarvel::Failure::kGarbled);
    return;
  }
  const tarvel::StatusCounters& counters = *decoded;
  for (int k = 0; k < tarvel::kCounterCount; ++k) {
    Check(counters.at(k) == BigEndian32(reply.subspan(1 + 4 * static_cast<std::size_t>(k), 4)));
  }
}

void DecodeConfig(std::span<const std::uint8_t> reply) {
  const tarvel::Outcome<tarvel::RepeaterConfig> decoded = tarvel::DecodeConfigPayload(reply);
  Check(decoded.ok() == (reply.size() >= tarvel::kConfigPayloadBytes));
  if (!decoded) {
    Check(decoded.failure() == tarvel::Failure::kGarbled);
    return;
  }
  tarvel::RepeaterConfig config = *decoded;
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
