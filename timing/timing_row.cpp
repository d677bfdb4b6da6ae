/*
 * Works out what a timing's codes give in practice and, when a bus is described, how the timing
 * fares on it.
 */
#include "timing/timing_row.h"

namespace tarvel {

std::optional<BusJudgement> JudgeRatedTiming(const BitTiming& timing, const BusDescription& bus) {
  if (timing.bit_rate_kbps <= 0) {
    return std::nullopt;
  }
  return JudgeTiming(timing, bus);
}

TimingRow MakeTimingRow(const BitTiming& timing, const std::optional<BusDescription>& bus) {
  TimingRow row;
  if (bus) {
    // The outer optional is filled even when the judgement inside is empty, which tells a timing
    // without a rate from a call without a bus.
    row.bus = JudgeRatedTiming(timing, *bus);
  }
  row.timing = timing;
  row.quanta = QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c);
  // Code 0 stands for one clock period; 1e9 gives nanoseconds and keeps the division in floating
  // point.
  row.quantum_ns = (timing.prescaler + 1) * 1e9 / kCanClockHz;
  // Each segment is its code plus one quanta; the sample point lies between phase 1 and 2.
  row.propagation_tq = timing.seg_a + 1;
  row.phase1_tq = timing.seg_b + 1;
  row.phase2_tq = timing.seg_c + 1;
  row.real_sample_point_pct = RealSamplePointPct(timing);
  row.real_bit_rate_bps =
      ExactBitRateBps(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c);
  row.error_pct = BitRateErrorPct(timing);
  return row;
}

}  // namespace tarvel
