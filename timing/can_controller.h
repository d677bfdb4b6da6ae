// A CAN controller as the bus arithmetic sees it: the clock its time quanta divide and the codes
// its registers take. The repeater's is one instance; the arithmetic takes any.
#pragma once

#include <cstdint>

#include "timing/bit_timing.h"

namespace tarvel {

struct CanController {
  std::int64_t clock_hz = kCanClockHz;
  BitTimingLimits limits = kControllerLimits;
};

inline constexpr CanController kRepeaterController{};

// True when the four codes are ones the controller's registers and timing logic take.
constexpr bool CodesAccepted(const BitTimingLimits& limits, std::int32_t prescaler,
                             std::int32_t seg_a, std::int32_t seg_b, std::int32_t seg_c) {
  const auto is_segment = [&limits](std::int32_t code) {
    return code >= limits.seg_code_min && code <= limits.seg_code_max;
  };
  const std::int32_t a_plus_b = seg_a + seg_b;
  const std::int32_t quanta = QuantaPerBit(seg_a, seg_b, seg_c);
  return prescaler >= limits.prescaler_code_min && prescaler <= limits.prescaler_code_max &&
         is_segment(seg_a) && is_segment(seg_b) && is_segment(seg_c) &&
         a_plus_b >= limits.seg_a_plus_b_code_min && a_plus_b <= limits.seg_a_plus_b_code_max &&
         seg_c >= limits.seg_c_code_min && seg_c <= limits.seg_c_code_max &&
         quanta >= limits.quanta_per_bit_min && quanta <= limits.quanta_per_bit_max;
}

// kbit/s that the codes give on this clock, both divisions truncating (the table's rate).
constexpr std::int64_t TruncatedBitRateKbps(const CanController& controller, std::int32_t quanta,
                                            std::int32_t divider) {
  return controller.clock_hz / (std::int64_t{quanta} * divider) / 1000;
}

}  // namespace tarvel
