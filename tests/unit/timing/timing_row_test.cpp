/*
 * Checks how a row of timing figures is derived from raw codes, and that it carries a bus
 * judgement only when a bus is given and the timing has a rate above zero.
 */
#include "timing/timing_row.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

struct RowCase {
  BitTiming timing;
  std::int32_t quanta;
  double quantum_ns;
  double real_bps;
  double error_pct;
};

class TimingRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(TimingRowTest, RealRateAndErrorFollowFromTheCodes) {
  const RowCase& c = GetParam();
  const TimingRow row = MakeTimingRow(c.timing);
  EXPECT_EQ(row.quanta, c.quanta);
  EXPECT_NEAR(row.quantum_ns, c.quantum_ns, 1e-6);
  EXPECT_NEAR(row.real_bit_rate_bps, c.real_bps, 1e-3);
  EXPECT_NEAR(row.error_pct, c.error_pct, 1e-4);
}

// The first entry has 3 + 3 + 2 + 4 = 12 quanta and divider 16, so 48 MHz / 192 is exactly 250
// kbit/s, and one quantum lasts 16 clock periods, 333.3 ns.
INSTANTIATE_TEST_SUITE_P(
    Entries, TimingRowTest,
    ::testing::Values(RowCase{{250, 75, 15, 3, 3, 2}, 12, 1000.0 / 3.0, 250000.0, 0.0},
                      // Divider 182, 24 quanta: 48e6 / 4368 = 10989.011 bit/s, 9.89 % fast.
                      RowCase{
                          {10, 66, 181, 6, 7, 7}, 24, 182000.0 / 48.0, 10989.010989, 9.89010989},
                      // Divider 200: exactly 10 kbit/s.
                      RowCase{{10, 66, 199, 6, 7, 7}, 24, 200000.0 / 48.0, 10000.0, 0.0}));

TEST(TimingRowTest, OnlyATimingWithARateIsJudgedAgainstTheBus) {
  BusDescription bus;
  bus.length_mm = 10'000;
  const TimingRow rated = MakeTimingRow({250, 75, 15, 3, 3, 2}, bus);
  ASSERT_TRUE(rated.bus.has_value());
  ASSERT_TRUE(rated.bus->has_value()) << "250 kbit/s is judged";
  EXPECT_TRUE((*rated.bus)->Suits()) << "10 m at 250 kbit/s";
  // Codes read back from a repeater whose rate truncates to 0 kbit/s: nothing to judge them by.
  const TimingRow unrated = MakeTimingRow({0, 50, 1023, 15, 15, 15}, bus);
  // Two optionals are nested: the outer one says that a bus was described, the inner one that a
  // judgement exists. Here 49 quanta times divider 1024 give about 957 bit/s, hence the rate of 0.
  ASSERT_TRUE(unrated.bus.has_value());
  EXPECT_FALSE(unrated.bus->has_value());
  EXPECT_FALSE(MakeTimingRow({250, 75, 15, 3, 3, 2}).bus.has_value()) << "no bus described";
  EXPECT_DOUBLE_EQ(rated.real_sample_point_pct, 75.0);
}

}  // namespace
}  // namespace tarvel
