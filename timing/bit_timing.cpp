/*
 * Derives the two reported figures from the codes: 5, 6, 5, 1 give 16 quanta, 500 kbit/s and 87 %.
 */
#include "timing/bit_timing.h"

namespace tarvel {

BitTiming TimingFromCodes(std::uint8_t prescaler, std::uint8_t seg_a, std::uint8_t seg_b,
                          std::uint8_t seg_c) {
  const std::int32_t quanta = QuantaPerBit(seg_a, seg_b, seg_c);
  // The byte widens to int before the addition, so 255 gives 256.
  const std::int32_t divider = prescaler + 1;
  BitTiming timing;
  timing.bit_rate_kbps = TruncatedBitRateKbps(quanta, divider);
  timing.sample_point_pct = TruncatedSamplePointPct(QuantaToSample(seg_a, seg_b), quanta);
  timing.prescaler = prescaler;
  timing.seg_a = seg_a;
  timing.seg_b = seg_b;
  timing.seg_c = seg_c;
  return timing;
}

}  // namespace tarvel
