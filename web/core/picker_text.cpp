/*
 * Words and figures for the bit-rate picker, computed from the timing or judgement passed in, with
 * no state kept between calls. Segment and prescaler codes are stored one below the count they
 * stand for, so the functions that show quanta add 1. FindInTable is the way back from a timing to
 * its place in the table.
 */
#include "web/core/picker_text.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "base/printf_text.h"
#include "timing/bus_verdict_text.h"
#include "timing/text_format.h"

namespace tarvel::web {

std::string RateItemText(const BitRateEntry& rate) {
  return KbpsText(rate.bit_rate_kbps);
}

std::string RateErrorNote(const BitRateEntry& rate) {
  double worst_pct = 0.0;
  for (const SamplePointEntry& point : rate.sample_points) {
    const double error_pct = BitRateErrorPct(ToBitTiming(rate, point));
    // Sizes are compared without sign but the signed value is kept: errors of +0.1 and -0.2 give
    // "up to -0.200 %". A rate without points stays at 0 and reads "exact".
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
      return CodesText(timing);
  }
  return {};
}

std::string QuantaText(const BitTiming& timing) {
  // Starting from the floating-point 1e9 keeps the division from dropping the fraction; prescaler
  // code 0 means one clock period per quantum.
  const double tq_ns = 1e9 * (timing.prescaler + 1) / kCanClockHz;
  return Printf("%d quanta of %.1f ns: sync 1, prop %d, phase 1 %d, phase 2 %d",
                QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c), tq_ns, timing.seg_a + 1,
                timing.seg_b + 1, timing.seg_c + 1);
}

std::string ToleranceText(const BusJudgement& judgement) {
  return "\u00b1" + PercentFigure(judgement.tolerance) + " %";
}

std::string LongestBusText(const BusJudgement& judgement) {
  // This tests whether a length is present, not its size: a length of 0 would still be printed as
  // a figure.
  return judgement.max_bus_length_dm ? DecimetresText(*judgement.max_bus_length_dm) : "none";
}

std::string VerdictSentence(const BusJudgement& judgement) {
  std::string sentence = (judgement.Suits() ? "Suits this bus: " : "Does not suit this bus: ") +
                         BusVerdictReason(judgement);
  // For kPropagation the sentence ends with the reason alone. Otherwise, with 5 quanta needed and
  // 14 before the sample point, it adds "the round trip takes 5 of the 14 quanta".
  if (judgement.verdict != BusVerdict::kPropagation) {
    sentence += Printf("; the round trip takes %d of the %d quanta up to the sample point",
                       judgement.propagation_needed_tq, judgement.quanta_before_sample);
  }
  return sentence + ".";
}

// Compares the nominal rate and the sample point percentage, not the codes, so callers that care
// about codes must compare them afterwards. The first match wins, and a rate without the wanted
// point does not end the search.
std::optional<TablePosition> FindInTable(const BitRateTable& table, const BitTiming& timing) {
  for (int r = 0; r < table.BitRateCount(); ++r) {
    const BitRateEntry& rate = *table.BitRateIndex(r);
    if (rate.bit_rate_kbps != timing.bit_rate_kbps) {
      continue;
    }
    for (std::size_t p = 0; p < rate.sample_points.size(); ++p) {
      if (rate.sample_points[p].sample_point_pct == timing.sample_point_pct) {
        return TablePosition{r, static_cast<int>(p)};
      }
    }
  }
  return std::nullopt;
}

int QuantaOf(const BitTiming& timing, BitPart part) {
  switch (part) {
    case BitPart::kSync:
      return 1;
    case BitPart::kSegmentA:
      return timing.seg_a + 1;
    case BitPart::kSegmentB:
      return timing.seg_b + 1;
    case BitPart::kSegmentC:
      return timing.seg_c + 1;
  }
  // Reached only by a value outside the four parts.
  return 0;
}

}  // namespace tarvel::web
