/*
 * Searches exhaustively for the codes that best give a bit rate on a given bus. FindBestCodes
 * walks the controller's limits, drops combinations with the wrong rate or sample point, has
 * JudgeTiming judge the rest and keeps one running best, with Before deciding each contest. Ratios
 * are compared as fractions, so near ties are not settled by rounding.
 */
#include "timing/best_codes.h"

namespace tarvel {
namespace {

struct Candidate {
  BitTiming timing;
  BusJudgement judgement;
  ExactRatio sample_point_pct;
  ExactRatio distance_pct;  // from the target sample point
  ExactRatio margin;        // df - |rate error|: the oscillators' share is the same for all
};

// True when `a` comes before `b` in the search's order.
bool Before(const Candidate& a, const Candidate& b) {
  // A candidate that does not suit can lead only until the first suiting one turns up, however
  // near the target it lies.
  if (a.judgement.Suits() != b.judgement.Suits()) {
    return a.judgement.Suits();
  }
  if (const int order = Compare(a.distance_pct, b.distance_pct); order != 0) {
    return order < 0;
  }
  if (const int order = Compare(a.margin, b.margin); order != 0) {
    return order > 0;
  }
  if (const int order = Compare(a.judgement.rate_error, b.judgement.rate_error); order != 0) {
    return order < 0;
  }
  if (a.timing.prescaler != b.timing.prescaler) {
    return a.timing.prescaler < b.timing.prescaler;
  }
  return a.timing.seg_b > b.timing.seg_b;
}

}  // namespace

ExactRatio CiaSamplePointPct(std::int32_t bit_rate_kbps) {
  if (bit_rate_kbps <= 500) {
    // 87.5 written as a fraction of whole numbers.
    return {175, 2};
  }
  return bit_rate_kbps <= 800 ? ExactRatio{80, 1} : ExactRatio{75, 1};
}

std::optional<BestCodes> FindBestCodes(std::int32_t bit_rate_kbps, const BusDescription& bus,
                                       const std::optional<SamplePointTarget>& sample_point,
                                       const CanController& controller) {
  const BitTimingLimits& limits = controller.limits;
  const ExactRatio target = sample_point ? sample_point->pct : CiaSamplePointPct(bit_rate_kbps);
  std::optional<Candidate> best;
  // Every combination within the limits, grouped by prescaler and quanta per bit: the rate
  // depends on nothing else, so a group of another rate is passed over whole.
  for (std::int32_t prescaler = limits.prescaler_code_min; prescaler <= limits.prescaler_code_max;
       ++prescaler) {
    for (std::int32_t quanta = limits.quanta_per_bit_min; quanta <= limits.quanta_per_bit_max;
         ++quanta) {
      if (TruncatedBitRateKbps(controller, quanta, prescaler + 1) != bit_rate_kbps) {
        continue;
      }
      for (std::int32_t seg_a = limits.seg_code_min; seg_a <= limits.seg_code_max; ++seg_a) {
        for (std::int32_t seg_c = limits.seg_code_min; seg_c <= limits.seg_code_max; ++seg_c) {
          // The quanta are the three codes plus 4, so seg_b follows from the others and can come
          // out negative or too large; the check below must therefore precede any use of it. With
          // 16 quanta, seg_a 6 and seg_c 1, it is 5.
          const std::int32_t seg_b = quanta - 4 - seg_a - seg_c;
          if (!CodesAccepted(limits, prescaler, seg_a, seg_b, seg_c)) {
            continue;
          }
          const std::int32_t to_sample = QuantaToSample(seg_a, seg_b);
          const std::int32_t whole_pct = TruncatedSamplePointPct(to_sample, quanta);
          if (sample_point && whole_pct != sample_point->whole_pct) {
            continue;
          }
          Candidate candidate;
          candidate.timing = {bit_rate_kbps, whole_pct, prescaler, seg_a, seg_b, seg_c};
          candidate.judgement = JudgeTiming(candidate.timing, bus, controller);
          // Kept untruncated for the ranking: 14 of 16 quanta give 1400/16, at distance 0 from a
          // target of 87.5, although whole_pct is 87.
          candidate.sample_point_pct = {100 * to_sample, quanta};
          candidate.distance_pct = Abs(candidate.sample_point_pct - target);
          candidate.margin = candidate.judgement.tolerance - candidate.judgement.rate_error;
          // Before is strict, so on a full tie the candidate found first stays.
          if (!best || Before(candidate, *best)) {
            best = candidate;
          }
        }
      }
    }
  }
  if (!best) {
    return std::nullopt;
  }
  return BestCodes{best->timing, best->judgement, best->sample_point_pct, target};
}

}  // namespace tarvel
