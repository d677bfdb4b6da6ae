// A timing with what its codes really give, in the CAN standard's terms, for every front end that
// lists or explains timings (tarvelctl's tables, the Python module).
#pragma once

#include <cstdint>
#include <optional>

#include "timing/bit_timing.h"
#include "timing/bus_description.h"
#include "timing/bus_judgement.h"

namespace tarvel {

// The judgement of a timing against the bus; empty for a timing of no nominal rate (codes read
// from a repeater that give less than 1 kbit/s), which JudgeTiming does not take.
std::optional<BusJudgement> JudgeRatedTiming(const BitTiming& timing, const BusDescription& bus);

// The time quantum, quanta per bit (a sync quantum, then propagation, phase 1 and phase 2
// segments), the real sample point and bit rate.
struct TimingRow {
  BitTiming timing;
  std::int32_t quanta = 0;
  double quantum_ns = 0;
  std::int32_t propagation_tq = 0;
  std::int32_t phase1_tq = 0;
  std::int32_t phase2_tq = 0;
  double real_sample_point_pct = 0;
  double real_bit_rate_bps = 0;
  double error_pct = 0;  // real against nominal, signed
  // Against the bus described, when one was; empty inside for a timing of no rate.
  std::optional<std::optional<BusJudgement>> bus;
};
TimingRow MakeTimingRow(const BitTiming& timing,
                        const std::optional<BusDescription>& bus = std::nullopt);

}  // namespace tarvel
