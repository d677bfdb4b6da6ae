// Writes, for one bus, the judgement of every table entry and the best codes of every rate of the
// table, as CSV, for checks that recompute them with other tools.
//   bus_timing_dump LENGTH_MM CABLE_PS_PER_M NODE_PS SJW_TQ OSCILLATOR_PPM
// Lines:
//   entry,kbps,pct,prescaler,seg_a,seg_b,seg_c,nprop,ps1,ps2,sjw,df_num,df_den,verdict,max_dm
//   best,kbps,asked_pct,prescaler,seg_a,seg_b,seg_c,verdict   (asked_pct 0: the CiA one)
// verdict: 0 suits, 1 propagation, 2 rate, 3 tolerance; max_dm -1 when it suits on no length.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "operations/bus_description_check.h"
#include "timing/best_codes.h"
#include "timing/bit_rate_table.h"
#include "timing/bus_judgement.h"

namespace {

void PrintBest(std::int32_t kbps, std::int32_t asked_pct, const tarvel::BestCodes& best) {
  std::printf("best,%d,%d,%d,%d,%d,%d,%d\n", kbps, asked_pct, best.timing.prescaler,
              best.timing.seg_a, best.timing.seg_b, best.timing.seg_c,
              static_cast<int>(best.judgement.verdict));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: bus_timing_dump LENGTH_MM CABLE_PS_PER_M NODE_PS SJW PPM\n");
    return 2;
  }
  tarvel::BusDescription bus;
  bus.length_mm = std::atoll(argv[1]);
  bus.cable_delay_ps_per_m = std::atoll(argv[2]);
  bus.node_delay_ps = std::atoll(argv[3]);
  bus.sjw_tq = std::atoi(argv[4]);
  bus.oscillator_tolerance_ppm = std::atoll(argv[5]);
  if (const auto kept = tarvel::CheckBusDescription(bus); !kept) {
    std::fprintf(stderr, "%s\n", kept.error().c_str());
    return 2;
  }
  const tarvel::BitRateTable table = tarvel::ComputeBitRateTable();
  for (const tarvel::BitRateEntry& rate : table.Rates()) {
    for (const tarvel::SamplePointEntry& point : rate.sample_points) {
      const tarvel::BitTiming timing = tarvel::ToBitTiming(rate, point);
      const tarvel::BusJudgement j = tarvel::JudgeTiming(timing, bus);
      std::printf("entry,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%lld,%lld,%d,%lld\n", timing.bit_rate_kbps,
                  timing.sample_point_pct, timing.prescaler, timing.seg_a, timing.seg_b,
                  timing.seg_c, j.propagation_needed_tq, j.phase_buffer_tq, j.phase2_tq, j.sjw_tq,
                  static_cast<long long>(j.tolerance.numerator),
                  static_cast<long long>(j.tolerance.denominator), static_cast<int>(j.verdict),
                  static_cast<long long>(j.max_bus_length_dm.value_or(-1)));
      const std::optional<tarvel::BestCodes> asked = tarvel::FindBestCodes(
          rate.bit_rate_kbps, bus,
          tarvel::SamplePointTarget{point.sample_point_pct, {point.sample_point_pct, 1}});
      if (asked) {
        PrintBest(rate.bit_rate_kbps, point.sample_point_pct, *asked);
      }
    }
    if (const auto best = tarvel::FindBestCodes(rate.bit_rate_kbps, bus, std::nullopt)) {
      PrintBest(rate.bit_rate_kbps, 0, *best);
    }
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
