// Writes the program's bit-rate table as CSV, one sample-point entry a line, for checks that
// recompute it with other tools:
//   bit_rate_kbps,sample_point_pct,prescaler,seg_a,seg_b,seg_c,real_bit_rate_bps
#include <cstdio>

#include "timing/bit_rate_table.h"

int main() {
  tarvel::BitRateTable table;
  table.BuildBitRateTable();
  for (std::int32_t i = 0; i < table.BitRateCount(); ++i) {
    const tarvel::BitRateEntry& rate = *table.BitRateIndex(i);
    for (const tarvel::SamplePointEntry& point : rate.sample_points) {
      std::printf("%d,%d,%d,%d,%d,%d,%.6f\n", rate.bit_rate_kbps, point.sample_point_pct,
                  point.prescaler, point.seg_a, point.seg_b, point.seg_c,
                  tarvel::ExactBitRateBps(point.prescaler, point.seg_a, point.seg_b, point.seg_c));
    }
  }
  table.FreeBitRateTable();
  return std::fflush(stdout) == 0 ? 0 : 1;
}
