/*
 * Converts a repeater configuration to and from its fixed-size payload: a code byte, four timing
 * codes per slot, and the listen flags in the last byte. Encoding and decoding share the same
 * offsets and flag bits, so a layout change reaches both. Bit rates and sample points are not in
 * the payload; after decoding, RecomputeRatesFromCodes fills them in.
 */
#include "device/repeater_config.h"

namespace tarvel {
namespace {

constexpr std::size_t kFlagsOffset = kConfigPayloadBytes - 1;
constexpr std::uint8_t kListenCan0Bit = 0x01;
constexpr std::uint8_t kListenCan1Bit = 0x02;

// Byte 0 is the command code, so slot 0 starts at 1 and slot 2 at 9.
constexpr std::size_t SlotOffset(int slot) {
  return 1 + 4 * static_cast<std::size_t>(slot);
}

// Higher bits are lost without notice: 256 becomes 0 and -1 becomes 255.
std::uint8_t LowByte(std::int32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

// The rate and sample point are written out, not computed, so new codes here need matching values.
BitTiming DefaultSlotTiming() {
  BitTiming timing;
  timing.bit_rate_kbps = 250;
  timing.sample_point_pct = 75;
  timing.prescaler = 15;
  timing.seg_a = 3;
  timing.seg_b = 3;
  timing.seg_c = 2;
  return timing;
}

RepeaterConfig DefaultConfig() {
  RepeaterConfig config;
  config.slots.fill(DefaultSlotTiming());
  return config;
}

std::array<std::uint8_t, kConfigPayloadBytes> EncodeConfigPayload(std::uint8_t code,
                                                                  const RepeaterConfig& config) {
  std::array<std::uint8_t, kConfigPayloadBytes> payload{};
  payload[0] = code;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const BitTiming& timing = config.slots[static_cast<std::size_t>(slot)];
    const std::size_t at = SlotOffset(slot);
    payload[at] = LowByte(timing.prescaler);
    payload[at + 1] = LowByte(timing.seg_a);
    payload[at + 2] = LowByte(timing.seg_b);
    payload[at + 3] = LowByte(timing.seg_c);
  }
  std::uint8_t flags = 0;
  // Only exactly 1 sets the bit; any other value is sent as off.
  if (config.listen_can0 == 1) {
    flags |= kListenCan0Bit;
  }
  if (config.listen_can1 == 1) {
    flags |= kListenCan1Bit;
  }
  payload[kFlagsOffset] = flags;
  return payload;
}

Outcome<RepeaterConfig> DecodeConfigPayload(std::span<const std::uint8_t> payload) {
  // A longer payload is accepted and its extra bytes ignored; the code in byte 0 is not checked
  // here.
  if (payload.size() < kConfigPayloadBytes) {
    return Failure::kGarbled;
  }
  RepeaterConfig config;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    BitTiming& timing = config.slots[static_cast<std::size_t>(slot)];
    const std::size_t at = SlotOffset(slot);
    timing.prescaler = payload[at];
    timing.seg_a = payload[at + 1];
    timing.seg_b = payload[at + 2];
    timing.seg_c = payload[at + 3];
  }
  const std::uint8_t flags = payload[kFlagsOffset];
  config.listen_can0 = (flags & kListenCan0Bit) != 0 ? 1 : 0;
  config.listen_can1 = (flags & kListenCan1Bit) != 0 ? 1 : 0;
  return config;
}

void RecomputeRatesFromCodes(RepeaterConfig& config) {
  for (BitTiming& timing : config.slots) {
    // Codes came from single bytes, so the casts keep their values.
    timing = TimingFromCodes(LowByte(timing.prescaler), LowByte(timing.seg_a),
                             LowByte(timing.seg_b), LowByte(timing.seg_c));
  }
}

// Compares what would be sent, using the same dummy code on both sides. Differing bit rates alone
// do not count, nor do codes that share a low byte, such as 1 and 257.
bool SameWireContent(const RepeaterConfig& a, const RepeaterConfig& b) {
  return EncodeConfigPayload(0, a) == EncodeConfigPayload(0, b);
}

}  // namespace tarvel
