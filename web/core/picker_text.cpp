#include "web/core/picker_text.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "timing/text_format.h"

namespace tarvel::web {

std::string RateItemText(const BitRateEntry& rate) {
  return KbpsText(rate.bit_rate_kbps);
}

std::string RateErrorNote(const BitRateEntry& rate) {
  double worst_pct = 0.0;
  for (const SamplePointEntry& point : rate.sample_points) {
    const double error_pct = BitRateErrorPct(ToBitTiming(rate, point));
    if (std::fabs(error_pct) > std::fabs(worst_pct)) {
      worst_pct = error_pct;
    }
  }
  // The figures are shown to three places; anything that rounds to zero there is exact.
  if (std::fabs(worst_pct) < 0.0005) {
    return "exact";
  }
  return Printf("up to %+.3f %%", worst_pct);
}

std::string PointColumnText(const BitTiming& timing, PointColumn column) {
  switch (column) {
    case PointColumn::kSamplePoint:
      return Printf("%d %%", timing.sample_point_pct);
    case PointColumn::kRealRate:
      return Printf("%.1f bit/s",
                    ExactBitRateBps(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c));
    case PointColumn::kError:
      return Printf("%+.3f %%", BitRateErrorPct(timing));
    case PointColumn::kCodes:
      return Printf("prescaler %d, segments %d %d %d, %d tq", timing.prescaler, timing.seg_a,
                    timing.seg_b, timing.seg_c,
                    QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c));
  }
  return {};
}

}  // namespace tarvel::web
