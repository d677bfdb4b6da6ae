#include "web/core/picker_text.h"

#include <gtest/gtest.h>

namespace tarvel::web {
namespace {

class PickerTextTest : public ::testing::Test {
 protected:
  static const BitRateEntry& RateOf(std::int32_t kbps) {
    for (const BitRateEntry& rate : table_.Rates()) {
      if (rate.bit_rate_kbps == kbps) {
        return rate;
      }
    }
    throw std::runtime_error("no such rate");
  }
  static inline const BitRateTable table_ = ComputeBitRateTable();
};

TEST_F(PickerTextTest, RatesSayWhetherEveryEntryIsExact) {
  EXPECT_EQ(RateItemText(RateOf(1000)), "1000 Kbps");
  EXPECT_EQ(RateErrorNote(RateOf(1000)), "exact");
  // 100 kbit/s: the fastest of its codes runs at 100.840 kbit/s (48 MHz / 476).
  EXPECT_EQ(RateErrorNote(RateOf(100)), "up to +0.840 %");
}

TEST_F(PickerTextTest, PointsShowRealRateErrorAndCodes) {
  const BitTiming exact{1000, 75, 2, 2, 7, 3};
  EXPECT_EQ(PointColumnText(exact, PointColumn::kSamplePoint), "75 %");
  EXPECT_EQ(PointColumnText(exact, PointColumn::kRealRate), "1000000.0 bit/s");
  EXPECT_EQ(PointColumnText(exact, PointColumn::kError), "+0.000 %");
  EXPECT_EQ(PointColumnText(exact, PointColumn::kCodes), "2/2/7/3");
  // One vocabulary with tarvelctl's table: quanta of a length, prop and the phases, codes apart.
  EXPECT_EQ(QuantaText(exact), "16 quanta of 62.5 ns: sync 1, prop 3, phase 1 8, phase 2 4");
  // 48 MHz / (17 quanta x 28) = 100840.3 bit/s.
  const BitTiming fast{100, 70, 27, 2, 7, 4};
  EXPECT_EQ(PointColumnText(fast, PointColumn::kRealRate), "100840.3 bit/s");
  EXPECT_EQ(PointColumnText(fast, PointColumn::kError), "+0.840 %");
}

// The picker opens on what a slot shows: every entry of the table is found where it stands, a
// listed rate and sample point reached through other codes is found there too, and a pair the
// table does not list is found nowhere.
class TablePositionTest : public ::testing::Test {
 protected:
  static inline const BitRateTable table_ = ComputeBitRateTable();
};

TEST_F(TablePositionTest, EveryEntryIsFoundAtItsPositions) {
  ASSERT_GT(table_.BitRateCount(), 0);
  for (int r = 0; r < table_.BitRateCount(); ++r) {
    const BitRateEntry& rate = *table_.BitRateIndex(r);
    for (std::size_t p = 0; p < rate.sample_points.size(); ++p) {
      const auto found = FindInTable(table_, ToBitTiming(rate, rate.sample_points[p]));
      ASSERT_TRUE(found) << rate.bit_rate_kbps << " kbit/s, point " << p;
      EXPECT_EQ(found->rate, r);
      EXPECT_EQ(found->point, static_cast<int>(p));
    }
  }
}

TEST_F(TablePositionTest, PairsTheTableDoesNotListAreFoundNowhere) {
  const struct {
    const char* what;
    BitTiming timing;
  } cases[] = {
      {"the start-up zero codes", TimingFromCodes(0, 0, 0, 0)},
      {"every code at its largest", TimingFromCodes(0xFF, 0xFF, 0xFF, 0xFF)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(FindInTable(table_, c.timing)) << c.what;
  }
}

TEST_F(TablePositionTest, OtherCodesForAListedPairFindThePair) {
  // 250 kbit/s at 75 % through a divider of 16 (the default slot's codes) and of 12.
  const auto sixteen = FindInTable(table_, TimingFromCodes(15, 3, 3, 2));
  const auto twelve = FindInTable(table_, TimingFromCodes(11, 2, 7, 3));
  ASSERT_TRUE(sixteen);
  ASSERT_TRUE(twelve);
  EXPECT_EQ(sixteen->rate, twelve->rate);
  EXPECT_EQ(sixteen->point, twelve->point);
  const BitRateEntry& rate = *table_.BitRateIndex(sixteen->rate);
  EXPECT_EQ(rate.bit_rate_kbps, 250);
  EXPECT_EQ(rate.sample_points[static_cast<std::size_t>(sixteen->point)].sample_point_pct, 75);
}

}  // namespace
}  // namespace tarvel::web
