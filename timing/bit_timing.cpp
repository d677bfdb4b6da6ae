#include "timing/bit_timing.h"

namespace tarvel {

BitTiming TimingFromCodes(std::uint8_t prescaler, std::uint8_t seg_a, std::uint8_t seg_b,
                          std::uint8_t seg_c) {
  const std::int32_t quanta = QuantaPerBit(seg_a, seg_b, seg_c);
  const std::int32_t divider = prescaler + 1;
  BitTiming timing;
  // Two truncating divisions, as the repeater's own firmware reports them: bit/s, then kbit/s.
  timing.bit_rate_kbps = kCanClockHz / (quanta * divider) / 1000;
  // Double precision, truncated toward zero.
  timing.sample_point_pct =
      static_cast<std::int32_t>(static_cast<double>(seg_a + seg_b + 3) / quanta * 100.0);
  timing.prescaler = prescaler;
  timing.seg_a = seg_a;
  timing.seg_b = seg_b;
  timing.seg_c = seg_c;
  return timing;
}

}  // namespace tarvel
