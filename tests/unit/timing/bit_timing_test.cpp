#include "timing/bit_timing.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

struct CodesCase {
  std::uint8_t prescaler, seg_a, seg_b, seg_c;
  std::int32_t rate_kbps, sample_point_pct;
};

// Reference values worked out by hand from 48 MHz / (quanta x divider).
TEST(TimingFromCodes, MatchesHandComputedRatesAndSamplePoints) {
  const CodesCase cases[] = {
      {2, 2, 7, 3, 1000, 75},           // 16 quanta, divider 3
      {15, 6, 7, 7, 125, 66},           // 24 quanta, divider 16
      {181, 6, 7, 7, 10, 66},           // 10.989 kbit/s truncates to 10
      {0xFF, 0xFF, 0xFF, 0xFF, 0, 66},  // 243 bit/s: below one kbit/s
      {0, 0, 0, 0, 12000, 75},          // 4 quanta, no division
      {250, 7, 7, 6, 7, 70},
      // Codes from outside the table, as a repeater may report them: the double quotient lies
      // just below the whole percent (29 / 50 and 58 / 100 are 57.999...) and truncates to 57.
      {0, 13, 13, 20, 960, 57},  // 50 quanta
      {0, 27, 28, 41, 480, 57},  // 100 quanta
  };
  for (const auto& c : cases) {
    const BitTiming t = TimingFromCodes(c.prescaler, c.seg_a, c.seg_b, c.seg_c);
    EXPECT_EQ(t.bit_rate_kbps, c.rate_kbps) << int{c.prescaler};
    EXPECT_EQ(t.sample_point_pct, c.sample_point_pct) << int{c.prescaler};
    EXPECT_EQ(t.prescaler, c.prescaler);
    EXPECT_EQ(t.seg_a, c.seg_a);
    EXPECT_EQ(t.seg_b, c.seg_b);
    EXPECT_EQ(t.seg_c, c.seg_c);
  }
}

}  // namespace
}  // namespace tarvel
