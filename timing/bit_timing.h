// One CAN bit timing of the repeater's controller, and the arithmetic that turns its four codes
// into a bit rate and a sample point.
#pragma once

#include <cstdint>

namespace tarvel {

// The controller counts time quanta of this clock divided by (prescaler code + 1).
inline constexpr std::int32_t kCanClockHz = 48'000'000;

// What the repeater's CAN controller takes, as one description: the codes as its registers hold
// them, and the bit length in time quanta that its timing logic runs.
struct BitTimingLimits {
  std::int32_t prescaler_code_min;
  std::int32_t prescaler_code_max;
  std::int32_t seg_code_min;  // each of seg_a, seg_b, seg_c
  std::int32_t seg_code_max;
  std::int32_t seg_a_plus_b_code_min;  // the first two segments together
  std::int32_t seg_a_plus_b_code_max;
  std::int32_t seg_c_code_min;
  std::int32_t seg_c_code_max;
  std::int32_t quanta_per_bit_min;
  std::int32_t quanta_per_bit_max;
};

inline constexpr BitTimingLimits kControllerLimits = {
    .prescaler_code_min = 0,
    .prescaler_code_max = 255,
    .seg_code_min = 0,
    .seg_code_max = 7,
    .seg_a_plus_b_code_min = 2,
    .seg_a_plus_b_code_max = 14,
    .seg_c_code_min = 1,
    .seg_c_code_max = 7,
    .quanta_per_bit_min = 8,
    .quanta_per_bit_max = 25,
};

// A bit is one synchronisation quantum followed by three segments of (code + 1) quanta each; the
// sample point lies at the end of the second segment. Field order is the order the repeater and
// the bit-rate table use.
struct BitTiming {
  std::int32_t bit_rate_kbps = 0;
  std::int32_t sample_point_pct = 0;
  std::int32_t prescaler = 0;  // divider - 1; within kControllerLimits in the table
  std::int32_t seg_a = 0;
  std::int32_t seg_b = 0;
  std::int32_t seg_c = 0;

  friend bool operator==(const BitTiming&, const BitTiming&) = default;
};

// Bit rate (kbit/s, both divisions truncating) and sample point (%, truncated) of the given codes,
// with the codes copied in. Takes any byte value in each code: a configuration read back from the
// repeater is not checked against the table.
BitTiming TimingFromCodes(std::uint8_t prescaler, std::uint8_t seg_a, std::uint8_t seg_b,
                          std::uint8_t seg_c);

// Quanta per bit for the given segment codes.
constexpr std::int32_t QuantaPerBit(std::int32_t seg_a, std::int32_t seg_b, std::int32_t seg_c) {
  return seg_a + seg_b + seg_c + 4;
}

// kbit/s at `quanta` per bit and the given divider: two truncating divisions, bit/s then kbit/s,
// as the repeater's own firmware reports them.
constexpr std::int32_t TruncatedBitRateKbps(std::int32_t quanta, std::int32_t divider) {
  return kCanClockHz / (quanta * divider) / 1000;
}

// Percent of the bit elapsed at the sample point: double precision, truncated toward zero. Not
// the integer quotient: for every timing of the table the two agree, but codes read back from a
// repeater may lie outside the table, and there the double quotient can fall just below a whole
// percent (29 of 50 quanta, seg_a 13, seg_b 13, seg_c 20: 57.999... gives 57, not 58). The window
// has always shown what the double gives, and tarvelctl shows the same.
constexpr std::int32_t TruncatedSamplePointPct(std::int32_t quanta_to_sample, std::int32_t quanta) {
  return static_cast<std::int32_t>(static_cast<double>(quanta_to_sample) / quanta * 100.0);
}

// Quanta from the start of the bit to the sample point (sync quantum and the first two segments).
constexpr std::int32_t QuantaToSample(std::int32_t seg_a, std::int32_t seg_b) {
  return seg_a + seg_b + 3;
}

// The sample point that the codes really give, in percent (not truncated).
constexpr double RealSamplePointPct(const BitTiming& timing) {
  return QuantaToSample(timing.seg_a, timing.seg_b) * 100.0 /
         QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c);
}

// The bit rate in bit/s that the codes really give, before truncation to kbit/s.
constexpr double ExactBitRateBps(std::int32_t prescaler, std::int32_t seg_a, std::int32_t seg_b,
                                 std::int32_t seg_c) {
  return static_cast<double>(kCanClockHz) /
         (static_cast<double>(QuantaPerBit(seg_a, seg_b, seg_c)) * (prescaler + 1));
}

// How far the real bit rate of the timing's codes lies from its nominal rate, in percent of the
// nominal rate: positive when the bus runs faster. Only for a nominal rate above 0.
constexpr double BitRateErrorPct(const BitTiming& timing) {
  const double nominal_bps = timing.bit_rate_kbps * 1000.0;
  return (ExactBitRateBps(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c) -
          nominal_bps) /
         nominal_bps * 100.0;
}

}  // namespace tarvel
