#include "timing/bit_rate_table.h"

namespace tarvel {

BitRateTable ComputeBitRateTable() {
  BitRateTable table;
  BitRateBuildStats& stats = table.stats_;
  for (std::int32_t prescaler = 0; prescaler <= 255; ++prescaler) {
    for (std::int32_t seg_a = 0; seg_a <= 7; ++seg_a) {
      for (std::int32_t seg_b = 0; seg_b <= 7; ++seg_b) {
        for (std::int32_t seg_c = 0; seg_c <= 7; ++seg_c) {
          ++stats.combinations_enumerated;
          const std::int32_t quanta = QuantaPerBit(seg_a, seg_b, seg_c);
          if (seg_a + seg_b < 2 || seg_c < 1 || quanta < 8) {
            continue;
          }
          const std::int32_t kbps = TruncatedBitRateKbps(quanta, prescaler + 1);
          if (kbps < 1 || kbps > 1000) {
            continue;
          }
          ++stats.combinations_accepted;
          const std::int32_t pct = TruncatedSamplePointPct(QuantaToSample(seg_a, seg_b), quanta);
          switch (table.Add(kbps, pct, prescaler, seg_a, seg_b, seg_c)) {
            case AddOutcome::kInserted:
              ++stats.pairs_inserted;
              break;
            case AddOutcome::kReplaced:
              ++stats.pairs_replaced;
              break;
            default:
              ++stats.pairs_kept;
              break;
          }
        }
      }
    }
  }
  return table;
}

}  // namespace tarvel
