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
  EXPECT_EQ(PointColumnText(exact, PointColumn::kCodes), "prescaler 2, segments 2 7 3, 16 tq");
  // 48 MHz / (17 quanta x 28) = 100840.3 bit/s.
  const BitTiming fast{100, 70, 27, 2, 7, 4};
  EXPECT_EQ(PointColumnText(fast, PointColumn::kRealRate), "100840.3 bit/s");
  EXPECT_EQ(PointColumnText(fast, PointColumn::kError), "+0.840 %");
}

}  // namespace
}  // namespace tarvel::web
