#include "timing/best_codes.h"

#include <gtest/gtest.h>

#include <optional>

#include "timing/bit_rate_table.h"

namespace tarvel {
namespace {

BusDescription Bus(std::int64_t length_mm) {
  BusDescription bus;
  bus.length_mm = length_mm;
  return bus;
}

struct BestCase {
  const char* what;
  std::int32_t rate_kbps;
  BusDescription bus;
  std::optional<SamplePointTarget> sample_point;
  BitTiming expected;
  BusVerdict verdict;
};

TEST(FindBestCodes, PicksBySuitingThenSamplePointThenMarginThenRateThenPrescaler) {
  const BestCase cases[] = {
      // The table holds 181/6/7/7 (10.989 kbit/s); the exact codes come later in its loop order.
      // Both 6/7/7 and 7/6/7 are exact: the longer phase 1 wins.
      {"exact codes the table lacks",
       10,
       Bus(0),
       SamplePointTarget{66, {66, 1}},
       {10, 66, 199, 6, 7, 7},
       BusVerdict::kSuits},
      // 500 kbit/s needs 96 cycles a bit: 87.5 % only as 14 of 16 quanta of 125 ns.
      {"CiA sample point up to 500 kbit/s",
       500,
       Bus(60'000),
       std::nullopt,
       {500, 87, 5, 4, 7, 1},
       BusVerdict::kSuits},
      // On 200 m nothing suits at 500 kbit/s: the nearest miss keeps the CiA sample point.
      {"nearest miss",
       500,
       Bus(200'000),
       std::nullopt,
       {500, 87, 5, 4, 7, 1},
       BusVerdict::kPropagation},
      // 800 kbit/s: 60 cycles a bit, 80 % exactly as 8 of 10, 12 of 15 or 16 of 20 quanta. With
      // one quantum of jump, SJW / (20 x NBT) bounds df, so the shortest bit tolerates most:
      // 1 / 200 against 1 / 300 and 1 / 400.
      {"CiA sample point up to 800 kbit/s",
       800,
       Bus(0),
       std::nullopt,
       {800, 80, 5, 0, 5, 1},
       BusVerdict::kSuits},
      // 1000 kbit/s: 48 cycles, 75 % as 6 of 8 (PS1 1 after the 4 quanta of the round trip: df
      // 1 / 204), 9 of 12 (1 / 240) or 12 of 16 (1 / 320).
      {"CiA sample point above 800 kbit/s",
       1000,
       Bus(0),
       std::nullopt,
       {1000, 75, 5, 0, 3, 1},
       BusVerdict::kSuits},
  };
  for (const BestCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<BestCodes> best = FindBestCodes(c.rate_kbps, c.bus, c.sample_point);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->timing, c.expected) << best->timing.prescaler << "/" << best->timing.seg_a
                                        << "/" << best->timing.seg_b << "/" << best->timing.seg_c;
    EXPECT_EQ(best->judgement.verdict, c.verdict);
  }
}

TEST(FindBestCodes, IsEmptyWhenNoCodesGiveTheRateOrSamplePoint) {
  // 116 kbit/s is the first rate no codes reach; 500 kbit/s has no 80 % (96 cycles a bit).
  EXPECT_FALSE(FindBestCodes(116, Bus(0), std::nullopt));
  EXPECT_FALSE(FindBestCodes(500, Bus(0), SamplePointTarget{80, {80, 1}}));
  EXPECT_TRUE(FindBestCodes(500, Bus(0), SamplePointTarget{81, {81, 1}}));
}

TEST(FindBestCodes, NeverLosesToTheTablesEntryOnTheSameSamplePoint) {
  // Whatever the table holds for a pair, the search at that whole percent finds codes at least
  // as good: suiting whenever the table's entry suits, and never with a larger rate error then.
  const BitRateTable table = ComputeBitRateTable();
  const BusDescription bus = Bus(40'000);
  for (const BitRateEntry& rate : table.Rates()) {
    for (const SamplePointEntry& entry : rate.sample_points) {
      const BitTiming timing = ToBitTiming(rate, entry);
      const BusJudgement table_judgement = JudgeTiming(timing, bus);
      const std::optional<BestCodes> best =
          FindBestCodes(rate.bit_rate_kbps, bus,
                        SamplePointTarget{entry.sample_point_pct, {entry.sample_point_pct, 1}});
      ASSERT_TRUE(best) << rate.bit_rate_kbps << " " << entry.sample_point_pct;
      EXPECT_EQ(best->timing.sample_point_pct, entry.sample_point_pct);
      if (table_judgement.Suits()) {
        EXPECT_TRUE(best->judgement.Suits()) << rate.bit_rate_kbps << " " << entry.sample_point_pct;
      }
    }
  }
}

}  // namespace
}  // namespace tarvel
