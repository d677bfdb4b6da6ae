/*
 * Words a finished judgement without judging again: the verdict picks the sentence, and the exact
 * fractions become percent figures only here. Tolerance and need are each formatted against the
 * other, so both get the same number of decimals and rounding does not hide a difference that six
 * decimals can show.
 */
#include "timing/bus_verdict_text.h"

#include <cmath>
#include <cstdio>

namespace tarvel {
namespace {

constexpr int kMaxDecimals = 6;

// Decimals that give two significant digits, none from 10 % up.
int SignificantDecimals(double pct) {
  // Zero must leave before the logarithm. For 0.24 the floor is -1, giving 2 decimals.
  if (!(pct > 0) || pct >= 10) {
    return 0;
  }
  const int decimals = 1 - static_cast<int>(std::floor(std::log10(pct)));
  return decimals < 0 ? 0 : (decimals > kMaxDecimals ? kMaxDecimals : decimals);
}

std::string Fixed(double pct, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, pct);
  return text;
}

double Rounded(double pct, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(pct * scale) / scale;
}

// Decimals for two figures shown side by side: enough for both, and for their order to show.
int PairDecimals(const ExactRatio& a, const ExactRatio& b) {
  const double a_pct = a.ToDouble() * 100;
  const double b_pct = b.ToDouble() * 100;
  int decimals = std::max(SignificantDecimals(a_pct), SignificantDecimals(b_pct));
  // The order comes from the exact fractions, not the doubles. 0.2427 and 0.2431 tie at 2 and 3
  // decimals and part at 4; equal fractions stop at once, and closer pairs may still read alike at
  // the cap.
  const int order = Compare(a, b);
  while (decimals < kMaxDecimals) {
    const double shown_a = Rounded(a_pct, decimals);
    const double shown_b = Rounded(b_pct, decimals);
    const int shown_order = shown_a < shown_b ? -1 : (shown_a > shown_b ? 1 : 0);
    if (shown_order == order) {
      break;
    }
    ++decimals;
  }
  return decimals;
}

std::string QuantaText(std::int32_t quanta) {
  return std::to_string(quanta) + (quanta == 1 ? " quantum" : " quanta");
}

}  // namespace

std::string PercentFigure(const ExactRatio& fraction, const ExactRatio& other) {
  return Fixed(fraction.ToDouble() * 100, PairDecimals(fraction, other));
}

std::string PercentFigure(const ExactRatio& fraction) {
  const double pct = fraction.ToDouble() * 100;
  return Fixed(pct, SignificantDecimals(pct));
}

std::string DecimetresText(std::int64_t decimetres) {
  return std::to_string(decimetres / 10) + "." + std::to_string(decimetres % 10) + " m";
}

std::string BusVerdictReason(const BusJudgement& judgement) {
  switch (judgement.verdict) {
    case BusVerdict::kPropagation:
      return "the round trip needs " + QuantaText(judgement.propagation_needed_tq) +
             " up to the sample point and the timing has " +
             std::to_string(judgement.quanta_before_sample) + ": none left to resynchronise";
    case BusVerdict::kRate:
      return "rate " + PercentFigure(judgement.rate_error) + " % off";
    case BusVerdict::kTolerance:
    // Both verdicts share the sentence below, since only the order of its two figures differs.
    case BusVerdict::kSuits:
      break;
  }
  return "tolerates \u00b1" + PercentFigure(judgement.tolerance, judgement.needed) +
         " %, the bus needs \u00b1" + PercentFigure(judgement.needed, judgement.tolerance) + " %";
}

}  // namespace tarvel
