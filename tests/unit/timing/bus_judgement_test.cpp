#include "timing/bus_judgement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "timing/bus_verdict_text.h"

namespace tarvel {
namespace {

BusDescription Bus(std::int64_t length_mm, std::int64_t node_delay_ps = 250'000,
                   std::int32_t sjw_tq = 1, std::int64_t oscillator_ppm = 1'000) {
  BusDescription bus;
  bus.length_mm = length_mm;
  bus.node_delay_ps = node_delay_ps;
  bus.sjw_tq = sjw_tq;
  bus.oscillator_tolerance_ppm = oscillator_ppm;
  return bus;
}

// The worked example of the bit-timing literature: 10 MHz, 1 Mbit/s, 10 quanta split 1 + 7 + 2,
// 40 m of 5.5 ns/m cable and 80 ns of transceivers.
TEST(JudgeTiming, ReproducesTheKnownAnswerOnATenMegahertzClock) {
  const CanController controller{.clock_hz = 10'000'000, .limits = kControllerLimits};
  BusDescription bus = Bus(40'000, 80'000, 1, 0);
  bus.cable_delay_ps_per_m = 5'500;
  // prop 3 + phase1 4 = 7 quanta before the sample point, phase2 2.
  const BitTiming timing{1000, 80, 0, 2, 3, 1};
  const BusJudgement j = JudgeTiming(timing, bus, controller);
  EXPECT_EQ(j.quanta_per_bit, 10);
  EXPECT_EQ(j.propagation_needed_tq, 6);
  EXPECT_EQ(j.phase_buffer_tq, 1);
  EXPECT_EQ(j.phase2_tq, 2);
  EXPECT_EQ(j.sjw_tq, 1);
  EXPECT_EQ(j.tolerance, (ExactRatio{1, 256}));
  EXPECT_EQ(j.rate_error, (ExactRatio{0, 1}));
  EXPECT_TRUE(j.Suits());
  EXPECT_EQ(BusVerdictReason(j), "tolerates \u00b10.39 %, the bus needs \u00b10.00 %");
}

struct JudgementCase {
  const char* what;
  BitTiming timing;
  BusDescription bus;
  std::int32_t propagation_tq, phase_buffer_tq, sjw_tq;
  ExactRatio tolerance;
  BusVerdict verdict;
  std::optional<std::int64_t> max_bus_length_dm;
  const char* reason;
};

TEST(JudgeTiming, FindsEachReasonAndTheLongestBus) {
  // 500 kbit/s at 87 %: 16 quanta of 125 ns, 13 before the sample point, phase2 2.
  const BitTiming k500_87{500, 87, 5, 4, 7, 1};
  // 1000 kbit/s at 87 %: 16 quanta of 62.5 ns.
  const BitTiming k1000_87{1000, 87, 2, 4, 7, 1};
  const JudgementCase cases[] = {
      // Round trip 2 x (500 + 250) ns = 1500 ns fills exactly 12 quanta: not rounded up to 13.
      {"100 m, just",
       k500_87,
       Bus(100'000),
       12,
       1,
       1,
       {1, 412},
       BusVerdict::kSuits,
       1000,
       "tolerates \u00b10.24 %, the bus needs \u00b10.10 %"},
      {"110 m, no buffer",
       k500_87,
       Bus(110'000),
       13,
       0,
       0,
       {0, 1},
       BusVerdict::kPropagation,
       1000,
       "the round trip needs 13 quanta up to the sample point and the timing has 13: none left to "
       "resynchronise"},
      {"far too long",
       k500_87,
       Bus(400'000),
       36,
       -23,
       0,
       {0, 1},
       BusVerdict::kPropagation,
       1000,
       "the round trip needs 36 quanta up to the sample point and the timing has 13: none left to "
       "resynchronise"},
      // 48 MHz / (182 x 24) = 10.989 kbit/s against 10.
      {"rate off",
       BitTiming{10, 66, 181, 6, 7, 7},
       Bus(0),
       1,
       14,
       1,
       {1, 480},
       BusVerdict::kRate,
       std::nullopt,
       "rate 9.9 % off"},
      // df = min(2 / 412, 1 / 320) = 0.3125 % against 0.35 % of oscillators.
      {"oscillators",
       k1000_87,
       Bus(0, 250'000, 1, 3'500),
       8,
       5,
       1,
       {1, 320},
       BusVerdict::kTolerance,
       std::nullopt,
       "tolerates \u00b10.31 %, the bus needs \u00b10.35 %"},
      // SJW 4 asked, clamped to PS2 = 2: df = min(2 / 412, 2 / 320).
      {"SJW clamped by PS2",
       k1000_87,
       Bus(0, 250'000, 4),
       8,
       5,
       2,
       {1, 206},
       BusVerdict::kSuits,
       // 12 quanta at most: (12 x 62.5 - 500) ns / 10 ns/m = 25 m.
       250,
       "tolerates \u00b10.49 %, the bus needs \u00b10.10 %"},
      // SJW 4 asked, clamped to PS1 = 1.
      {"SJW clamped by PS1",
       k500_87,
       Bus(100'000, 250'000, 4),
       12,
       1,
       1,
       {1, 412},
       BusVerdict::kSuits,
       1000,
       "tolerates \u00b10.24 %, the bus needs \u00b10.10 %"},
      // A 0 m bus of ideal nodes takes no quantum at all.
      {"0 m, no delay",
       k1000_87,
       Bus(0, 0, 1),
       0,
       13,
       1,
       {1, 320},
       BusVerdict::kSuits,
       750,
       "tolerates \u00b10.31 %, the bus needs \u00b10.10 %"},
  };
  for (const JudgementCase& c : cases) {
    SCOPED_TRACE(c.what);
    const BusJudgement j = JudgeTiming(c.timing, c.bus);
    EXPECT_EQ(j.propagation_needed_tq, c.propagation_tq);
    EXPECT_EQ(j.phase_buffer_tq, c.phase_buffer_tq);
    EXPECT_EQ(j.sjw_tq, c.sjw_tq);
    EXPECT_EQ(j.tolerance, c.tolerance) << j.tolerance.numerator << "/" << j.tolerance.denominator;
    EXPECT_EQ(j.verdict, c.verdict);
    EXPECT_EQ(j.max_bus_length_dm, c.max_bus_length_dm);
    EXPECT_EQ(BusVerdictReason(j), c.reason);
  }
}

TEST(JudgeTiming, LongestBusIsTheLastLengthThatStillSuits) {
  // Nudging the bus 1 mm past its longest length, or the oscillators past the tolerance, flips
  // the verdict: the figures are the real edges, not rounded ones.
  const BitTiming timing{250, 75, 11, 2, 7, 3};
  for (const std::int64_t node_delay_ps : {0, 123'457, 250'000}) {
    const BusDescription bus = Bus(0, node_delay_ps, 2);
    const BusJudgement at_zero = JudgeTiming(timing, bus);
    ASSERT_TRUE(at_zero.max_bus_length_dm);
    BusDescription longest = bus;
    longest.length_mm = *at_zero.max_bus_length_dm * 100;
    EXPECT_TRUE(JudgeTiming(timing, longest).Suits());
    // The next decimetre no longer suits.
    longest.length_mm += 100;
    EXPECT_FALSE(JudgeTiming(timing, longest).Suits()) << node_delay_ps;
  }
}

TEST(PercentFigure, ShowsTwoDigitsOrAsManyAsTellTwoFiguresApart) {
  EXPECT_EQ(PercentFigure({1, 412}), "0.24");
  EXPECT_EQ(PercentFigure({989, 10'000}), "9.9");
  EXPECT_EQ(PercentFigure({123, 1'000}), "12");
  EXPECT_EQ(PercentFigure({0, 1}), "0");
  // 0.2427 % and 0.2431 % both read 0.24 with two digits.
  EXPECT_EQ(PercentFigure({2427, 1'000'000}, {2431, 1'000'000}), "0.2427");
  EXPECT_EQ(PercentFigure({2431, 1'000'000}, {2427, 1'000'000}), "0.2431");
  EXPECT_EQ(PercentFigure({1, 1'000}, {1, 1'000}), "0.10");
}

}  // namespace
}  // namespace tarvel
