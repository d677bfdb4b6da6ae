#include "timing/bus_judgement.h"

#include <algorithm>
#include <limits>

namespace tarvel {
namespace {

constexpr Int128 kFemtosecondsPerSecond = 1'000'000'000'000'000;
constexpr std::int64_t kFemtosecondsPerPicosecond = 1'000;
constexpr std::int64_t kMillimetresPerDecimetre = 100;
constexpr std::int64_t kPpmPerUnit = 1'000'000;

// a / b for a >= 0 and b > 0, rounded down: in 64 bits when both fit, which real buses do (a
// 128-bit division costs several times a 64-bit one, and the table is judged whole).
Int128 FloorDivide(Int128 a, Int128 b) {
  constexpr Int128 kMax = 0x7FFF'FFFF'FFFF'FFFF;
  if (a <= kMax && b <= kMax) {
    return static_cast<std::int64_t>(a) / static_cast<std::int64_t>(b);
  }
  return a / b;
}

// One way from one end of the bus to the other and through a node's transceivers, in
// femtoseconds: millimetres times picoseconds per metre are femtoseconds.
Int128 OneWayDelayFs(const BusDescription& bus) {
  return Int128{bus.length_mm} * bus.cable_delay_ps_per_m +
         Int128{bus.node_delay_ps} * kFemtosecondsPerPicosecond;
}

// The quanta before the sample point, less the ones the round trip takes, and what that leaves.
struct Buffers {
  std::int32_t phase_buffer_tq = 0;
  std::int32_t sjw_tq = 0;
  ExactRatio tolerance;
};

Buffers BuffersAt(std::int32_t quanta_per_bit, std::int32_t quanta_before_sample,
                  std::int32_t propagation_tq, std::int32_t phase2_tq, std::int32_t sjw_tq) {
  Buffers buffers;
  buffers.phase_buffer_tq = quanta_before_sample - propagation_tq;
  if (buffers.phase_buffer_tq >= 1) {
    buffers.sjw_tq = std::min({sjw_tq, buffers.phase_buffer_tq, phase2_tq});
  }
  buffers.tolerance =
      TimingTolerance(quanta_per_bit, buffers.phase_buffer_tq, phase2_tq, buffers.sjw_tq);
  return buffers;
}

}  // namespace

std::int32_t PropagationQuanta(const BusDescription& bus, std::int32_t prescaler,
                               const CanController& controller) {
  // ceil(2 x delay x clock / divider), the delay in seconds.
  const Int128 numerator = 2 * OneWayDelayFs(bus) * controller.clock_hz;
  const Int128 denominator = kFemtosecondsPerSecond * (prescaler + 1);
  return static_cast<std::int32_t>(FloorDivide(numerator + denominator - 1, denominator));
}

ExactRatio TimingTolerance(std::int32_t quanta_per_bit, std::int32_t phase_buffer_tq,
                           std::int32_t phase2_tq, std::int32_t sjw_tq) {
  if (phase_buffer_tq < 1) {
    return {0, 1};
  }
  const ExactRatio phase_error = {std::min(phase_buffer_tq, phase2_tq),
                                  2 * (13 * quanta_per_bit - phase2_tq)};
  const ExactRatio jump = {sjw_tq, 20 * quanta_per_bit};
  return Min(phase_error, jump);
}

ExactRatio RateError(const BitTiming& timing, const CanController& controller) {
  const std::int64_t cycles_per_bit =
      std::int64_t{QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c)} * (timing.prescaler + 1);
  // real / nominal - 1 = clock / (nominal_bps x cycles) - 1.
  const Int128 nominal_cycles = Int128{timing.bit_rate_kbps} * 1000 * cycles_per_bit;
  const Int128 difference = Int128{controller.clock_hz} - nominal_cycles;
  return Reduced(difference < 0 ? -difference : difference, nominal_cycles);
}

BusJudgement JudgeTiming(const BitTiming& timing, const BusDescription& bus,
                         const CanController& controller) {
  BusJudgement judgement;
  judgement.quanta_per_bit = QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c);
  judgement.quanta_before_sample = (timing.seg_a + 1) + (timing.seg_b + 1);
  judgement.phase2_tq = timing.seg_c + 1;
  judgement.propagation_needed_tq = PropagationQuanta(bus, timing.prescaler, controller);
  const Buffers buffers =
      BuffersAt(judgement.quanta_per_bit, judgement.quanta_before_sample,
                judgement.propagation_needed_tq, judgement.phase2_tq, bus.sjw_tq);
  judgement.phase_buffer_tq = buffers.phase_buffer_tq;
  judgement.sjw_tq = buffers.sjw_tq;
  judgement.tolerance = buffers.tolerance;
  judgement.rate_error = RateError(timing, controller);
  judgement.needed = judgement.rate_error + ExactRatio{bus.oscillator_tolerance_ppm, kPpmPerUnit};

  if (judgement.phase_buffer_tq < 1) {
    judgement.verdict = BusVerdict::kPropagation;
  } else if (judgement.tolerance < judgement.rate_error) {
    judgement.verdict = BusVerdict::kRate;
  } else if (judgement.tolerance < judgement.needed) {
    judgement.verdict = BusVerdict::kTolerance;
  }

  // df only grows with the phase buffer, and stops growing once PS1 reaches PS2. The longest bus
  // is the one whose round trip leaves the smallest buffer that still tolerates enough.
  std::optional<std::int32_t> most_quanta;
  const auto tolerance_with_buffer = [&](std::int32_t phase_buffer_tq) {
    return BuffersAt(judgement.quanta_per_bit, judgement.quanta_before_sample,
                     judgement.quanta_before_sample - phase_buffer_tq, judgement.phase2_tq,
                     bus.sjw_tq)
        .tolerance;
  };
  if (judgement.needed <= tolerance_with_buffer(judgement.quanta_before_sample)) {
    for (std::int32_t buffer = 1; buffer <= judgement.quanta_before_sample; ++buffer) {
      if (judgement.needed <= tolerance_with_buffer(buffer)) {
        most_quanta = judgement.quanta_before_sample - buffer;
        break;
      }
    }
  }
  if (most_quanta) {
    // 2 x (length x cable + nodes) x clock <= quanta x divider, solved for the length.
    const Int128 budget =
        Int128{*most_quanta} * kFemtosecondsPerSecond * (timing.prescaler + 1) -
        2 * Int128{bus.node_delay_ps} * kFemtosecondsPerPicosecond * controller.clock_hz;
    if (budget >= 0) {
      const Int128 per_decimetre =
          2 * Int128{controller.clock_hz} * bus.cable_delay_ps_per_m * kMillimetresPerDecimetre;
      const Int128 decimetres = FloorDivide(budget, per_decimetre);
      judgement.max_bus_length_dm = static_cast<std::int64_t>(
          std::min<Int128>(decimetres, std::numeric_limits<std::int64_t>::max()));
    }
  }
  return judgement;
}

}  // namespace tarvel
