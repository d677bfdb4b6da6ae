/*
 * Checks the table that maps a bit rate in kbit/s and a sample point in whole percent to one set
 * of controller codes. One group of tests reads a single finished table and compares it with fixed
 * figures, with a plain search and with inserting combinations one at a time. The other group
 * fills small tables of its own to pin down ties, closer codes, bounds, a full index, rebuild and
 * release. Rates and percentages are truncated, so codes of different real speed compete for one
 * pair.
 */
#include "timing/bit_rate_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tarvel {
namespace {

// Built once: every test reads the same finished table.
const BitRateTable& Table() {
  static const BitRateTable table = ComputeBitRateTable();
  return table;
}

// Returns a pointer into the table itself, not a copy, so it must not be kept across a change to
// that table. Null means the rate has no entry, which some tests expect.
const BitRateEntry* FindRate(const BitRateTable& table, std::int32_t kbps) {
  for (const BitRateEntry& rate : table.Rates()) {
    if (rate.bit_rate_kbps == kbps) {
      return &rate;
    }
  }
  return nullptr;
}

const SamplePointEntry* FindPoint(const BitRateEntry& rate, std::int32_t pct) {
  for (const SamplePointEntry& point : rate.sample_points) {
    if (point.sample_point_pct == pct) {
      return &point;
    }
  }
  return nullptr;
}

// Copies the percentages in stored order without sorting, so comparing the result with an
// ascending list checks the order as well as the values.
std::vector<std::int32_t> PointsOf(const BitRateEntry& rate) {
  std::vector<std::int32_t> points;
  for (const SamplePointEntry& point : rate.sample_points) {
    points.push_back(point.sample_point_pct);
  }
  return points;
}

// Works in whole numbers, so no rounding can hide a small miss: quanta times divider must divide
// the clock without a remainder and give the nominal rate. At 48 MHz, 12 quanta with prescaler 3
// give 48 and exactly 1000 kbit/s; 24 quanta with prescaler 181 give 4368, which leaves a
// remainder, so the answer is false.
bool RunsExactly(std::int32_t kbps, const SamplePointEntry& point) {
  const std::int64_t n =
      std::int64_t{QuantaPerBit(point.seg_a, point.seg_b, point.seg_c)} * (point.prescaler + 1);
  return kCanClockHz % n == 0 && kCanClockHz / n == std::int64_t{kbps} * 1000;
}

// The figures tie together: an accepted combination inserts a pair, replaces its codes or leaves
// them, so 5252 + 102145 = 107397. The 131072 enumerated include seg_c 0, which is not accepted.
TEST(ComputeBitRateTable, CountsRatesEntriesAndAcceptedCombinations) {
  const BitRateTable& table = Table();
  EXPECT_EQ(table.BitRateCount(), 276);
  EXPECT_EQ(table.EntryCount(), 5252);
  EXPECT_EQ(table.Stats().combinations_enumerated, 256 * 8 * 8 * 8);
  EXPECT_EQ(table.Stats().combinations_accepted, 107397);
  EXPECT_EQ(table.Stats().pairs_inserted, 5252);
  EXPECT_EQ(table.Stats().pairs_replaced + table.Stats().pairs_kept, 102145);
}

TEST(ComputeBitRateTable, RatesAndSamplePointsAscendWithinTheirRanges) {
  std::int32_t previous_kbps = 0;
  for (const BitRateEntry& rate : Table().Rates()) {
    EXPECT_GT(rate.bit_rate_kbps, previous_kbps);
    previous_kbps = rate.bit_rate_kbps;
    ASSERT_GE(rate.sample_points.size(), 1u);
    ASSERT_LE(rate.sample_points.size(), 40u);
    std::int32_t previous_pct = 0;
    for (const SamplePointEntry& point : rate.sample_points) {
      EXPECT_GT(point.sample_point_pct, previous_pct);
      previous_pct = point.sample_point_pct;
      EXPECT_TRUE(point.prescaler >= 0 && point.prescaler <= 255);
      EXPECT_TRUE(point.seg_a >= 0 && point.seg_a <= 7);
      EXPECT_TRUE(point.seg_b >= 0 && point.seg_b <= 7);
      EXPECT_TRUE(point.seg_c >= 1 && point.seg_c <= 7);
      // The table's arithmetic is the one the configuration "Load" uses.
      const BitTiming timing = ToBitTiming(rate, point);
      EXPECT_EQ(TimingFromCodes(static_cast<std::uint8_t>(point.prescaler),
                                static_cast<std::uint8_t>(point.seg_a),
                                static_cast<std::uint8_t>(point.seg_b),
                                static_cast<std::uint8_t>(point.seg_c)),
                timing)
          << rate.bit_rate_kbps << " kbit/s, " << point.sample_point_pct << " %";
    }
  }
}

TEST(ComputeBitRateTable, RateListFigures) {
  const BitRateTable& table = Table();
  ASSERT_NE(table.BitRateIndex(0), nullptr);
  // The slowest codes have 25 quanta and divider 256: 48 MHz / 6400 = 7500 bit/s, which truncates
  // to 7.
  EXPECT_EQ(table.BitRateIndex(0)->bit_rate_kbps, 7);
  ASSERT_NE(table.BitRateIndex(275), nullptr);
  EXPECT_EQ(table.BitRateIndex(275)->bit_rate_kbps, 1000);
  EXPECT_EQ(table.BitRateIndex(276), nullptr);
  EXPECT_EQ(table.BitRateIndex(-1), nullptr);
  for (std::int32_t kbps = 7; kbps <= 115; ++kbps) {
    EXPECT_NE(FindRate(table, kbps), nullptr) << kbps;
  }
  // A rate of 116 needs quanta times divider to be 411, 412 or 413, and none of these has a
  // divisor from 8 to 25, the range of accepted quanta.
  EXPECT_EQ(FindRate(table, 116), nullptr);

  std::vector<std::int32_t> above_500;
  for (const BitRateEntry& rate : table.Rates()) {
    if (rate.bit_rate_kbps > 500) {
      above_500.push_back(rate.bit_rate_kbps);
    }
  }
  EXPECT_EQ(above_500,
            (std::vector<std::int32_t>{505, 521, 527, 533, 545, 564, 571, 592, 600, 615,
                                       623, 631, 640, 666, 685, 695, 705, 727, 738, 750,
                                       761, 800, 842, 857, 872, 888, 923, 941, 960, 1000}));
}

TEST(ComputeBitRateTable, SamplePointFigures) {
  // The ends follow from the segment limits: seg_a + seg_b = 2 with seg_c 7 puts 5 of 13 quanta
  // before the sample point, 38 %; a sum of 14 with seg_c 1 puts 17 of 19 there, 89 %.
  const std::vector<std::int32_t> all_points{38, 41, 42, 45, 46, 50, 52, 53, 54, 55, 56, 57, 58, 60,
                                             61, 62, 63, 64, 65, 66, 68, 69, 70, 71, 72, 73, 75, 76,
                                             77, 78, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89};
  std::set<std::int32_t> seen;
  std::vector<std::int32_t> rates_with_all;
  for (const BitRateEntry& rate : Table().Rates()) {
    for (const SamplePointEntry& point : rate.sample_points) {
      seen.insert(point.sample_point_pct);
    }
    if (PointsOf(rate) == all_points) {
      rates_with_all.push_back(rate.bit_rate_kbps);
    }
  }
  EXPECT_EQ(std::vector<std::int32_t>(seen.begin(), seen.end()), all_points);
  EXPECT_EQ(rates_with_all.size(), 44u);
  // The range is necessary but not sufficient: it spans 52 rates, and 44 of them hold the full
  // list.
  for (const std::int32_t kbps : rates_with_all) {
    EXPECT_TRUE(kbps >= 17 && kbps <= 68) << kbps;
  }

  struct RateCase {
    std::int32_t kbps;
    std::size_t count;
    // 0 here turns off the check of both ends; it can serve as a marker because a sample point of
    // 0 is rejected on insertion.
    std::int32_t lowest_pct;
    std::int32_t highest_pct;
    std::vector<std::int32_t> points;  // empty: not checked one by one
  };
  // 274 and 384 have one entry because quanta times divider must be 175 and 125 there, whose only
  // divisor from 8 to 25 is 25. That takes all three segments at 7, with 17 of 25 quanta before
  // the sample point: 68 %.
  const RateCase cases[] = {
      {1000, 12, 41, 87, {41, 50, 56, 58, 62, 66, 68, 70, 75, 81, 83, 87}},
      {500, 12, 41, 87, {41, 50, 56, 58, 62, 66, 68, 70, 75, 81, 83, 87}},
      {250, 12, 41, 87, {41, 50, 56, 58, 62, 66, 68, 70, 75, 81, 83, 87}},
      {125, 12, 41, 87, {41, 50, 56, 58, 62, 66, 68, 70, 75, 81, 83, 87}},
      {800, 15, 41, 86, {41, 46, 50, 53, 58, 60, 65, 66, 70, 73, 75, 80, 83, 85, 86}},
      {100, 31, 0, 0, {}},
      {50, 40, 38, 89, all_points},
      {20, 40, 38, 89, all_points},
      {10, 23, 55, 89, {}},
      {7, 3, 66, 70, {66, 68, 70}},
      {274, 1, 68, 68, {68}},
      {384, 1, 68, 68, {68}},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.kbps);
    const BitRateEntry* rate = FindRate(Table(), c.kbps);
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->sample_points.size(), c.count);
    if (c.lowest_pct != 0) {
      EXPECT_EQ(rate->sample_points.front().sample_point_pct, c.lowest_pct);
      EXPECT_EQ(rate->sample_points.back().sample_point_pct, c.highest_pct);
    }
    if (!c.points.empty()) {
      EXPECT_EQ(PointsOf(*rate), c.points);
    }
  }
}

struct ExactEntry {
  std::int32_t kbps, pct, prescaler, seg_a, seg_b, seg_c;
};

// Entries whose codes are fixed: 1000 kbit/s and its multiples of the divider, the slowest rate
// (prescaler 255: exactly 7 kbit/s where loop order alone picked 7.17), the two single-entry rates,
// and (10, 66), which runs at exactly 10 kbit/s instead of 10.989.
std::vector<ExactEntry> FixedEntries() {
  // Each row multiplies out to 48, the clock over 1 Mbit/s: at 75 %, 16 quanta times divider 3,
  // with 2 + 7 + 3 = 12 of the 16 before the sample point. Other splits can run equally fast; the
  // row names the first in loop order, hence the smallest prescaler, then the smallest seg_a.
  const ExactEntry at_1000[] = {
      {1000, 41, 3, 0, 2, 6}, {1000, 50, 2, 0, 5, 7}, {1000, 56, 2, 0, 6, 6},
      {1000, 58, 3, 0, 4, 4}, {1000, 62, 2, 0, 7, 5}, {1000, 66, 1, 6, 7, 7},
      {1000, 68, 2, 1, 7, 4}, {1000, 70, 1, 7, 7, 6}, {1000, 75, 2, 2, 7, 3},
      {1000, 81, 2, 3, 7, 2}, {1000, 83, 3, 0, 7, 1}, {1000, 87, 2, 4, 7, 1},
  };
  std::vector<ExactEntry> entries;
  for (const std::int32_t multiple : {1, 2, 4, 8}) {
    for (ExactEntry e : at_1000) {
      e.kbps /= multiple;
      // The divider is prescaler + 1, and it is the divider that gets multiplied: for 250 kbit/s
      // at 75 %, prescaler 2 becomes 3 x 4 - 1 = 11. The quanta stay, and with them the sample
      // point.
      e.prescaler = (e.prescaler + 1) * multiple - 1;
      entries.push_back(e);
    }
  }
  entries.push_back({7, 66, 255, 6, 7, 7});
  entries.push_back({7, 68, 255, 7, 7, 7});
  entries.push_back({7, 70, 255, 7, 7, 6});
  entries.push_back({274, 68, 6, 7, 7, 7});
  entries.push_back({384, 68, 4, 7, 7, 7});
  entries.push_back({10, 66, 199, 6, 7, 7});
  return entries;
}

TEST(ComputeBitRateTable, FixedEntriesHoldTheirCodes) {
  for (const ExactEntry& e : FixedEntries()) {
    SCOPED_TRACE(testing::Message() << e.kbps << " kbit/s, " << e.pct << " %");
    const BitRateEntry* rate = FindRate(Table(), e.kbps);
    ASSERT_NE(rate, nullptr);
    const SamplePointEntry* point = FindPoint(*rate, e.pct);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(*point, (SamplePointEntry{e.pct, e.prescaler, e.seg_a, e.seg_b, e.seg_c}));
  }
  // 125 kbit/s at 66 %: divider 16.
  EXPECT_EQ(FindPoint(*FindRate(Table(), 125), 66)->prescaler, 15);
}

TEST(ComputeBitRateTable, EachPairRunsTheBusAsCloseToItsRateAsAnyCodesCan) {
  std::int32_t off_by_more_than_1_pct = 0;
  for (const BitRateEntry& rate : Table().Rates()) {
    for (const SamplePointEntry& point : rate.sample_points) {
      const double real_bps =
          ExactBitRateBps(point.prescaler, point.seg_a, point.seg_b, point.seg_c);
      const double nominal_bps = rate.bit_rate_kbps * 1000.0;
      // The nominal rate is the real one with its fraction of a kbit/s cut off, so the miss stays
      // below 1000 bit/s and only rates below 100 kbit/s can be more than 1 % off. At 7 kbit/s and
      // 68 %, the real 7500 bit/s is 7.1 % off.
      if (std::fabs(real_bps - nominal_bps) > nominal_bps / 100.0) {
        ++off_by_more_than_1_pct;
      }
    }
  }
  EXPECT_EQ(off_by_more_than_1_pct, 414);

  for (const std::int32_t kbps : {1000, 800, 500, 250, 125}) {
    for (const SamplePointEntry& point : FindRate(Table(), kbps)->sample_points) {
      EXPECT_TRUE(RunsExactly(kbps, point)) << kbps << " kbit/s, " << point.sample_point_pct;
    }
  }

  // Against a plain search over every accepted combination, in loop order, in floating point: no
  // other codes for a pair come measurably closer, and the first of the closest ones holds it.
  struct Best {
    double miss_bps;
    SamplePointEntry codes;
  };
  std::map<std::pair<std::int32_t, std::int32_t>, Best> best;
  for (std::int32_t p = 0; p <= 255; ++p) {
    for (std::int32_t a = 0; a <= 7; ++a) {
      for (std::int32_t b = 0; b <= 7; ++b) {
        for (std::int32_t c = 1; c <= 7; ++c) {
          const std::int32_t quanta = a + b + c + 4;
          if (a + b < 2 || quanta < 8) {
            continue;
          }
          const std::int32_t kbps = kCanClockHz / (quanta * (p + 1)) / 1000;
          // The upper bound does the work: 8 quanta undivided would run at 6000 kbit/s. Nothing
          // falls below the lower one, as the slowest codes still give 7.
          if (kbps < 1 || kbps > 1000) {
            continue;
          }
          const auto pct = static_cast<std::int32_t>(100 * (a + b + 3) / quanta);
          const double miss =
              std::fabs(kCanClockHz / static_cast<double>(quanta * (p + 1)) - kbps * 1000.0);
          // Leaves a pair that is already present untouched, so the first codes in loop order hold
          // it until closer ones come.
          auto [it, inserted] = best.try_emplace({kbps, pct}, Best{miss, {pct, p, a, b, c}});
          // The margin keeps floating-point noise from passing for an improvement. It cannot hide
          // a real one: quanta times divider is at most 6400, so two different products give rates
          // at least 48 MHz / (6399 x 6400), about 1.17 bit/s, apart.
          if (!inserted && miss < it->second.miss_bps - 1e-6) {
            it->second = Best{miss, {pct, p, a, b, c}};
          }
        }
      }
    }
  }
  // The table counts 5252 distinct pairs too, so once the loop below finds each of them here,
  // neither side has a pair the other lacks.
  ASSERT_EQ(best.size(), 5252u);
  for (const BitRateEntry& rate : Table().Rates()) {
    for (const SamplePointEntry& point : rate.sample_points) {
      const auto it = best.find({rate.bit_rate_kbps, point.sample_point_pct});
      ASSERT_NE(it, best.end());
      EXPECT_EQ(point, it->second.codes)
          << rate.bit_rate_kbps << " kbit/s, " << point.sample_point_pct << " %";
    }
  }
}

// The nesting, prescaler outermost and seg_c innermost, is part of the result: Add keeps the
// holder on a tie, so another order could leave other codes of equal speed, such as segments 1, 1,
// 6 instead of 0, 2, 6 at 1000 kbit/s and 41 %.
TEST(ComputeBitRateTable, SameAsInsertingEveryAcceptedCombinationInLoopOrder) {
  BitRateTable inserted;
  for (std::int32_t p = 0; p <= 255; ++p) {
    for (std::int32_t a = 0; a <= 7; ++a) {
      for (std::int32_t b = 0; b <= 7; ++b) {
        for (std::int32_t c = 1; c <= 7; ++c) {
          const BitTiming t =
              TimingFromCodes(static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(a),
                              static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c));
          if (a + b >= 2 && a + b + c + 4 >= 8 && t.bit_rate_kbps >= 1 && t.bit_rate_kbps <= 1000) {
            inserted.Add(t.bit_rate_kbps, t.sample_point_pct, p, a, b, c);
          }
        }
      }
    }
  }
  // Stops on a mismatch, as the loop indexes both tables by one count and a position past the end
  // gives null.
  ASSERT_EQ(inserted.BitRateCount(), Table().BitRateCount());
  for (std::int32_t i = 0; i < inserted.BitRateCount(); ++i) {
    EXPECT_EQ(inserted.BitRateIndex(i)->bit_rate_kbps, Table().BitRateIndex(i)->bit_rate_kbps);
    EXPECT_EQ(inserted.BitRateIndex(i)->sample_points, Table().BitRateIndex(i)->sample_points)
        << Table().BitRateIndex(i)->bit_rate_kbps;
  }
}

TEST(BitRateTableAdd, PresentPairTakesOnlyStrictlyCloserCodes) {
  BitRateTable table;
  // (10 kbit/s, 66 %): prescaler 181 runs at 10.989 kbit/s, 199 at exactly 10.
  EXPECT_EQ(table.Add(10, 66, 181, 6, 7, 7), AddOutcome::kInserted);
  EXPECT_EQ(table.Add(10, 66, 199, 6, 7, 7), AddOutcome::kReplaced);
  EXPECT_EQ(table.Add(10, 66, 181, 6, 7, 7), AddOutcome::kKept);
  // Other segments with the same quanta and divider: equally close, so the holder stays.
  EXPECT_EQ(table.Add(10, 66, 199, 7, 6, 7), AddOutcome::kKept);
  // Codes the controller cannot take have no real rate and never win.
  EXPECT_EQ(table.Add(10, 66, 256, 6, 7, 7), AddOutcome::kKept);
  EXPECT_EQ(table.Add(10, 66, 199, 8, 5, 7), AddOutcome::kKept);
  ASSERT_EQ(table.BitRateCount(), 1);
  ASSERT_EQ(table.BitRateIndex(0)->sample_points.size(), 1u);
  EXPECT_EQ(table.BitRateIndex(0)->sample_points[0], (SamplePointEntry{66, 199, 6, 7, 7}));

  // A pair first taken by such codes goes to any codes that run the bus.
  EXPECT_EQ(table.Add(20, 50, -1, 0, 0, 0), AddOutcome::kInserted);
  // Only the distance from the nominal rate decides, not whether the codes fit the pair: 16 quanta
  // with divider 201 run at about 14.9 kbit/s, far from 20, but the holder has no real rate at
  // all.
  EXPECT_EQ(table.Add(20, 50, 200, 0, 5, 7), AddOutcome::kReplaced);
  EXPECT_EQ(ToBitTiming(*table.BitRateIndex(1), table.BitRateIndex(1)->sample_points[0]),
            (BitTiming{20, 50, 200, 0, 5, 7}));
}

TEST(BitRateTableAdd, KeepsRatesAndSamplePointsAscendingWhateverTheOrder) {
  BitRateTable table;
  EXPECT_EQ(table.Add(500, 75, 5, 2, 7, 3), AddOutcome::kInserted);
  EXPECT_EQ(table.Add(125, 75, 23, 2, 7, 3), AddOutcome::kInserted);
  EXPECT_EQ(table.Add(500, 50, 5, 0, 5, 7), AddOutcome::kInserted);
  EXPECT_EQ(table.Add(250, 87, 11, 4, 7, 1), AddOutcome::kInserted);
  EXPECT_EQ(table.Add(500, 87, 5, 4, 7, 1), AddOutcome::kInserted);
  ASSERT_EQ(table.BitRateCount(), 3);
  EXPECT_EQ(table.BitRateIndex(0)->bit_rate_kbps, 125);
  EXPECT_EQ(table.BitRateIndex(1)->bit_rate_kbps, 250);
  EXPECT_EQ(table.BitRateIndex(2)->bit_rate_kbps, 500);
  EXPECT_EQ(PointsOf(*table.BitRateIndex(2)), (std::vector<std::int32_t>{50, 75, 87}));
}

TEST(BitRateTableAdd, BoundsOfRateAndSamplePoint) {
  // The cases share one table and build on each other, so their order matters: 302 appears twice
  // but counts once, and 300 gets its first sample point in the last case without adding a rate.
  struct Case {
    std::int32_t kbps, pct;
    AddOutcome outcome;
    std::int32_t rates_after;
    std::size_t points_of_rate_after;  // of the rate just given, when it exists
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {0, 50, AddOutcome::kRateRejected, 0, 0},
      {-1, 50, AddOutcome::kRateRejected, 0, 0},
      {kMin, 50, AddOutcome::kRateRejected, 0, 0},
      {99'999'999, 50, AddOutcome::kRateRejected, 0, 0},
      {kMax, 50, AddOutcome::kRateRejected, 0, 0},
      // A rejected sample point still leaves a new rate behind, with no sample points.
      {300, 0, AddOutcome::kSamplePointRejected, 1, 0},
      {301, 9'999, AddOutcome::kSamplePointRejected, 2, 0},
      {302, -5, AddOutcome::kSamplePointRejected, 3, 0},
      {302, kMax, AddOutcome::kSamplePointRejected, 3, 0},
      {1, 1, AddOutcome::kInserted, 4, 1},
      {99'999'998, 9'998, AddOutcome::kInserted, 5, 1},
      {300, 68, AddOutcome::kInserted, 5, 1},
  };
  BitRateTable table;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kbps << " kbit/s, " << c.pct << " %");
    // The same codes serve for every case, although they really run at 384 kbit/s and 68 %: Add
    // takes the rate and sample point as given and does not reject them for disagreeing with the
    // codes.
    EXPECT_EQ(table.Add(c.kbps, c.pct, 4, 7, 7, 7), c.outcome);
    EXPECT_EQ(table.BitRateCount(), c.rates_after);
    if (const BitRateEntry* rate = FindRate(table, c.kbps)) {
      EXPECT_EQ(rate->sample_points.size(), c.points_of_rate_after);
    }
  }
  EXPECT_EQ(table.BitRateIndex(0)->bit_rate_kbps, 1);
  EXPECT_EQ(table.BitRateIndex(4)->bit_rate_kbps, 99'999'998);
}

TEST(BitRateTableAdd, NeverHoldsMoreRatesThanTheIndexHasPositions) {
  BitRateTable table;
  // The capacity must lie from 1000 to 4999 for the steps below: 1000 has to be present already,
  // and 5000 has to be new.
  for (std::int32_t kbps = 1; kbps <= kBitRateIndexPositions; ++kbps) {
    ASSERT_EQ(table.Add(kbps, 50, 0, 0, 5, 7), AddOutcome::kInserted);
  }
  EXPECT_EQ(table.Add(5000, 50, 0, 0, 5, 7), AddOutcome::kRateRejected);
  EXPECT_EQ(table.BitRateCount(), kBitRateIndexPositions);
  // Present rates still take new sample points.
  EXPECT_EQ(table.Add(1000, 75, 2, 2, 7, 3), AddOutcome::kInserted);
}

TEST(BitRateTableAdd, EmptyTableHasNoRates) {
  const BitRateTable table;
  EXPECT_EQ(table.BitRateCount(), 0);
  EXPECT_EQ(table.EntryCount(), 0);
  EXPECT_EQ(table.BitRateIndex(0), nullptr);
  EXPECT_EQ(table.Stats().combinations_accepted, 0);
}

TEST(ProgramBitRateTable, BuildReadAndRelease) {
  BitRateTable table;
  EXPECT_EQ(table.BitRateCount(), 0);
  EXPECT_EQ(table.BitRateIndex(0), nullptr);

  table.BuildBitRateTable();
  ASSERT_EQ(table.BitRateCount(), 276);
  EXPECT_EQ(table.BitRateIndex(0)->bit_rate_kbps, 7);
  EXPECT_EQ(table.BitRateIndex(275)->bit_rate_kbps, 1000);
  EXPECT_EQ(table.BitRateIndex(276), nullptr);
  EXPECT_EQ(table.Stats().combinations_accepted, 107397);
  const BitRateEntry& fastest = *table.BitRateIndex(275);
  // Position 8 is 75 % in the list 41, 50, 56, 58, 62, 66, 68, 70, 75 and so on. The reference is
  // read before the calls below change the table it points into.
  EXPECT_EQ(ToBitTiming(fastest, fastest.sample_points[8]), (BitTiming{1000, 75, 2, 2, 7, 3}));

  // A rebuild replaces the table rather than adding to it.
  table.AddBitTiming(2000, 50, 0, 0, 5, 7);
  // 2000 kbit/s lies above the 1000 that a build accepts, so it can only come from the direct
  // call, and its absence after the rebuild shows that the old contents were dropped.
  EXPECT_EQ(table.BitRateCount(), 277);
  table.BuildBitRateTable();
  EXPECT_EQ(table.BitRateCount(), 276);

  // Releasing also clears the statistics and leaves a table that can be filled again, as the last
  // step does.
  table.FreeBitRateTable();
  EXPECT_EQ(table.BitRateCount(), 0);
  EXPECT_EQ(table.BitRateIndex(0), nullptr);
  EXPECT_EQ(table.Stats().combinations_accepted, 0);

  table.AddBitTiming(250, 0, 11, 2, 7, 3);
  ASSERT_EQ(table.BitRateCount(), 1);
  EXPECT_TRUE(table.BitRateIndex(0)->sample_points.empty());
}

}  // namespace
}  // namespace tarvel
