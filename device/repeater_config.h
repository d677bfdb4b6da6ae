// The repeater's configuration: six user bit-rate slots and one listen-mode flag per channel, with
// the 26-byte layout in which it travels to and from the repeater.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/outcome.h"

#include "timing/bit_timing.h"

namespace tarvel {

inline constexpr int kSlotCount = 6;
// Code byte, four codes per slot, flags byte.
inline constexpr std::size_t kConfigPayloadBytes = 1 + 4 * kSlotCount + 1;

struct RepeaterConfig {
  std::array<BitTiming, kSlotCount> slots{};  // slot 0 is "User BPS 1"
  std::int32_t listen_can0 = 0;               // 0 or 1
  std::int32_t listen_can1 = 0;               // 0 or 1

  friend bool operator==(const RepeaterConfig&, const RepeaterConfig&) = default;
};

// 250 kbit/s at 75 %: divider 16, 12 quanta per bit, sampled after the ninth.
BitTiming DefaultSlotTiming();
// Every slot at DefaultSlotTiming, both listen flags off.
RepeaterConfig DefaultConfig();

// The configuration as it travels: the code byte, then prescaler, seg_a, seg_b and seg_c of each
// slot (low 8 bits), then the flags byte (bit 0 exactly when listen_can0 is 1, bit 1 exactly when
// listen_can1 is 1). Bit rates and sample points do not travel.
std::array<std::uint8_t, kConfigPayloadBytes> EncodeConfigPayload(std::uint8_t code,
                                                                  const RepeaterConfig& config);

// The codes of each slot and the two flags (bits 0 and 1 of the flags byte; the others are
// ignored) of a payload laid out as above; bit rates and sample points stay 0 (see
// RecomputeRatesFromCodes). A payload shorter than the layout is garbled: no field is ever taken
// from bytes that did not arrive. Byte 0 is not looked at.
Outcome<RepeaterConfig> DecodeConfigPayload(std::span<const std::uint8_t> payload);

// Sets each slot's bit rate and sample point from its four codes, as they are, without a range
// check (a configuration read from the repeater is shown as it is, whatever its codes).
void RecomputeRatesFromCodes(RepeaterConfig& config);

// True when the two configurations would put the same bytes on the wire.
bool SameWireContent(const RepeaterConfig& a, const RepeaterConfig& b);

}  // namespace tarvel
