// How far the real bit rate of a set of codes lies from a nominal rate, compared exactly.
//
// Rates are truncated to whole kbit/s, so several codes share one nominal rate while running the
// bus at different real rates; the table keeps the one closest to the nominal rate. The distance
// |48e6 / n - nominal| with n = quanta x divider is kept as the fraction
// |48e6 - nominal x n| / n, so that equal distances compare equal and the first codes keep a tie.
#pragma once

#include <cstdint>

#include "timing/bit_timing.h"

namespace tarvel {

struct RateDistance {
  std::int64_t numerator_bps_x_n = 0;  // |48e6 - nominal_bps x n|
  std::int64_t n = 0;                  // quanta x divider; 0: the codes cannot run the bus

  // True when this distance is strictly smaller than `other`. Codes that cannot run the bus are
  // never closer than anything.
  constexpr bool CloserThan(const RateDistance& other) const {
    if (n == 0) {
      return false;
    }
    if (other.n == 0) {
      return true;
    }
    // Both products stay below 2^63: numerators below 1e11 x 6400, n at most 6400.
    return numerator_bps_x_n * other.n < other.numerator_bps_x_n * n;
  }
};

// Distance for codes known to be within the controller's ranges (`quanta` is QuantaPerBit).
constexpr RateDistance DistanceOfValidCodes(std::int32_t bit_rate_kbps, std::int32_t divider,
                                            std::int32_t quanta) {
  const std::int64_t n = std::int64_t{quanta} * divider;
  const std::int64_t difference =
      std::int64_t{kCanClockHz} - std::int64_t{bit_rate_kbps} * 1000 * n;
  return {difference < 0 ? -difference : difference, n};
}

// Codes outside the controller's code ranges (kControllerLimits) have no real rate and so no
// distance. `bit_rate_kbps` must lie below 99,999,999.
constexpr RateDistance DistanceFromNominal(std::int32_t bit_rate_kbps, std::int32_t prescaler,
                                           std::int32_t seg_a, std::int32_t seg_b,
                                           std::int32_t seg_c) {
  const auto is_segment = [](std::int32_t code) {
    return code >= kControllerLimits.seg_code_min && code <= kControllerLimits.seg_code_max;
  };
  if (prescaler < kControllerLimits.prescaler_code_min ||
      prescaler > kControllerLimits.prescaler_code_max || !is_segment(seg_a) ||
      !is_segment(seg_b) || !is_segment(seg_c)) {
    return {};
  }
  return DistanceOfValidCodes(bit_rate_kbps, prescaler + 1, QuantaPerBit(seg_a, seg_b, seg_c));
}

}  // namespace tarvel
