// Whether a bit timing works on a bus: the quanta the signal's round trip takes before the sample
// point, what is left to resynchronise with, and the oscillator tolerance that leaves.
//
// Standard CAN bit timing (Bosch, "The Configuration of the CAN Bit Timing", 1999): a bit is the
// synchronisation quantum, then prop = seg_a + 1 and phase1 = seg_b + 1 quanta up to the sample
// point, then phase2 = seg_c + 1. The round trip between the two farthest nodes, 2 x (length x
// cable delay + node delay), must lie within the quanta before the sample point; those beyond it
// are the phase buffer PS1. The tolerance of the timing is
//   df = min(min(PS1, PS2) / (2 x (13 x NBT - PS2)), SJW / (20 x NBT))
// and the timing suits the bus when PS1 >= 1 and |rate error| + oscillator tolerance <= df. That
// asks of the repeater's timing alone what Bosch asks of two nodes together: it assumes the other
// nodes' timings are at least as tolerant.
//
// Everything is exact: a quantum is a whole number of clock cycles, delays are whole
// picoseconds, tolerances are fractions compared by cross-multiplying.
#pragma once

#include <cstdint>
#include <optional>

#include "timing/bit_timing.h"
#include "timing/bus_description.h"
#include "timing/can_controller.h"
#include "timing/exact_ratio.h"

namespace tarvel {

enum class BusVerdict {
  kSuits,
  kPropagation,  // the round trip leaves no quantum before the sample point: PS1 < 1
  kRate,         // the codes' rate alone lies farther from the nominal one than df
  kTolerance,    // rate error and oscillators together need more than df
};

// The judgement with every figure that led to it.
struct BusJudgement {
  std::int32_t quanta_per_bit = 0;         // NBT
  std::int32_t quanta_before_sample = 0;   // prop + phase1: after the sync quantum, to the sample
  std::int32_t propagation_needed_tq = 0;  // Nprop
  std::int32_t phase_buffer_tq = 0;        // PS1 = prop + phase1 - Nprop; below 1 when it fails
  std::int32_t phase2_tq = 0;              // PS2
  std::int32_t sjw_tq = 0;                 // min(SJW, PS1, PS2); 0 when PS1 < 1
  ExactRatio tolerance;                    // df, a fraction of the bit rate; 0 when PS1 < 1
  ExactRatio rate_error;                   // |real rate - nominal| / nominal
  ExactRatio needed;                       // rate_error + the oscillators' tolerance
  // The longest bus, in whole decimetres (rounded down), on which the timing still suits with the
  // same cable and nodes; empty when it suits on none, not even 0 m.
  std::optional<std::int64_t> max_bus_length_dm;
  BusVerdict verdict = BusVerdict::kSuits;

  bool Suits() const { return verdict == BusVerdict::kSuits; }
};

// Quanta the round trip takes: ceil(2 x delay / tq), with tq = (prescaler code + 1) cycles.
std::int32_t PropagationQuanta(const BusDescription& bus, std::int32_t prescaler,
                               const CanController& controller = kRepeaterController);

// df for a timing of `quanta_per_bit` quanta with the given phase buffers and jump width; 0 when
// the phase buffer is below 1.
ExactRatio TimingTolerance(std::int32_t quanta_per_bit, std::int32_t phase_buffer_tq,
                           std::int32_t phase2_tq, std::int32_t sjw_tq);

// |real rate - nominal| / nominal for the codes of `timing` against timing.bit_rate_kbps (> 0).
ExactRatio RateError(const BitTiming& timing,
                     const CanController& controller = kRepeaterController);

// The timing's codes against the bus. The description must keep kBusDescriptionRanges and the
// nominal rate must be above 0.
BusJudgement JudgeTiming(const BitTiming& timing, const BusDescription& bus,
                         const CanController& controller = kRepeaterController);

}  // namespace tarvel
