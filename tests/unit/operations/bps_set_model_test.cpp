#include "operations/bps_set_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tarvel {
namespace {

// The program's table, built once for every test that reads it.
class ProgramTable : public ::testing::Test {
 protected:
  static const BitRateTable& Table() {
    static const BitRateTable table = ComputeBitRateTable();
    return table;
  }

  static std::int32_t PositionOf(std::int32_t kbps) {
    for (std::int32_t position = 0; position < Table().BitRateCount(); ++position) {
      if (Table().BitRateIndex(position)->bit_rate_kbps == kbps) {
        return position;
      }
    }
    ADD_FAILURE() << kbps << " Kbps is not in the table";
    return kNoListPosition;
  }

  static std::int32_t SamplePointPosition(const BpsSetModel& model, const std::string& text) {
    const auto& items = model.SamplePointItems();
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (items[k] == text) {
        return static_cast<std::int32_t>(k);
      }
    }
    ADD_FAILURE() << text << " is not offered";
    return kNoListPosition;
  }
};

TEST_F(ProgramTable, RateListHoldsEveryRateInTableOrder) {
  const BpsSetModel model(Table());
  const std::vector<std::string> items = model.RateItems();
  ASSERT_EQ(items.size(), 276u);
  EXPECT_EQ(items.front(), "7 Kbps");
  EXPECT_EQ(items.back(), "1000 Kbps");
  for (std::int32_t position = 0; position < Table().BitRateCount(); ++position) {
    EXPECT_EQ(items[static_cast<std::size_t>(position)],
              std::to_string(Table().BitRateIndex(position)->bit_rate_kbps) + " Kbps");
  }
}

// Every (rate, sample point) position pair the lists can show gives exactly that table entry.
TEST_F(ProgramTable, EveryListPairConfirmsItsTableEntry) {
  BpsSetModel model(Table());
  int entries = 0;
  for (std::int32_t i = 0; i < Table().BitRateCount(); ++i) {
    const BitRateEntry& rate = *Table().BitRateIndex(i);
    ASSERT_TRUE(model.SelectRate(i));
    ASSERT_EQ(model.SamplePointItems().size(), rate.sample_points.size());
    for (std::size_t k = 0; k < rate.sample_points.size(); ++k) {
      const std::int32_t position = static_cast<std::int32_t>(k);
      EXPECT_EQ(model.SamplePointItems()[k],
                std::to_string(rate.sample_points[k].sample_point_pct) + " %");
      ASSERT_TRUE(model.SelectSamplePoint(position));
      EXPECT_EQ(model.Confirm(i, position), ToBitTiming(rate, rate.sample_points[k]));
      ++entries;
    }
  }
  EXPECT_EQ(entries, 5252);
}

TEST_F(ProgramTable, ChosenTimingsOfNamedRates) {
  struct Case {
    std::int32_t kbps;
    std::vector<std::string> offered;  // empty: not checked
    std::string chosen;
    BitTiming expected;
  };
  const Case cases[] = {
      {1000,
       {"41 %", "50 %", "56 %", "58 %", "62 %", "66 %", "68 %", "70 %", "75 %", "81 %", "83 %",
        "87 %"},
       "75 %",
       {1000, 75, 2, 2, 7, 3}},
      // Not the codes of the main window's default (15, 3, 3, 2): the table's own entry.
      {250, {}, "75 %", {250, 75, 11, 2, 7, 3}},
      // 25 quanta (all segments 7), divider 7: 274.3 kbit/s.
      {274, {"68 %"}, "68 %", {274, 68, 6, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kbps);
    BpsSetModel model(Table());
    const std::int32_t rate = PositionOf(c.kbps);
    ASSERT_TRUE(model.SelectRate(rate));
    if (!c.offered.empty()) {
      EXPECT_EQ(model.SamplePointItems(), c.offered);
    }
    EXPECT_FALSE(model.OkEnabled());
    const std::int32_t point = SamplePointPosition(model, c.chosen);
    ASSERT_TRUE(model.SelectSamplePoint(point));
    EXPECT_EQ(model.Confirm(rate, point), c.expected);
  }
}

// OK: disabled on opening and after every rate change, enabled by a sample point.
TEST_F(ProgramTable, OkFollowsTheSelections) {
  BpsSetModel model(Table());
  EXPECT_FALSE(model.OkEnabled());
  EXPECT_TRUE(model.SamplePointItems().empty());

  const std::int32_t fast = PositionOf(1000);
  const std::int32_t slow = PositionOf(274);
  ASSERT_TRUE(model.SelectRate(fast));
  EXPECT_FALSE(model.OkEnabled());
  ASSERT_TRUE(model.SelectSamplePoint(3));
  EXPECT_TRUE(model.OkEnabled());
  ASSERT_TRUE(model.SelectSamplePoint(0));  // another point: still enabled
  EXPECT_TRUE(model.OkEnabled());

  ASSERT_TRUE(model.SelectRate(slow));
  EXPECT_FALSE(model.OkEnabled());
  EXPECT_EQ(model.SamplePointItems(), std::vector<std::string>{"68 %"});
  EXPECT_EQ(model.Confirm(slow, 0), std::nullopt);  // no sample point chosen since the change
  ASSERT_TRUE(model.SelectRate(fast));              // the same rate again is a change too
  EXPECT_FALSE(model.OkEnabled());
}

// Notices that name no item of their list change nothing.
TEST_F(ProgramTable, NoticesWithoutAValidSelectionChangeNothing) {
  BpsSetModel model(Table());
  const std::int32_t fast = PositionOf(1000);
  ASSERT_TRUE(model.SelectRate(fast));
  ASSERT_TRUE(model.SelectSamplePoint(8));
  const std::vector<std::string> shown = model.SamplePointItems();

  for (const std::int32_t position : {kNoListPosition, 276, 1000, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(model.SelectRate(position)) << position;
  }
  for (const std::int32_t position : {kNoListPosition, 12, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(model.SelectSamplePoint(position)) << position;
  }
  EXPECT_EQ(model.SamplePointItems(), shown);
  EXPECT_TRUE(model.OkEnabled());
  EXPECT_EQ(model.Confirm(fast, 8), (BitTiming{1000, 75, 2, 2, 7, 3}));

  // The same notices with OK disabled leave it disabled.
  BpsSetModel fresh(Table());
  EXPECT_FALSE(fresh.SelectSamplePoint(0));  // the sample-point list is still empty
  EXPECT_FALSE(fresh.SelectRate(kNoListPosition));
  EXPECT_FALSE(fresh.OkEnabled());
  EXPECT_TRUE(fresh.SamplePointItems().empty());
}

// OK confirms only what the lists show: anything else gives no timing, whatever was enabled.
TEST_F(ProgramTable, ConfirmRefusesMissingOrMismatchedSelections) {
  const std::int32_t fast = PositionOf(1000);
  const std::int32_t slow = PositionOf(7);

  BpsSetModel untouched(Table());
  EXPECT_EQ(untouched.Confirm(fast, 0), std::nullopt);  // OK never enabled

  BpsSetModel model(Table());
  ASSERT_TRUE(model.SelectRate(fast));
  ASSERT_TRUE(model.SelectSamplePoint(0));
  struct Case {
    std::int32_t rate, point;
  };
  const Case refused[] = {
      {kNoListPosition, 0},     // no rate selected
      {fast, kNoListPosition},  // no sample point selected
      {slow, 0},                // a rate whose sample points the list does not show
      {fast, 12},               // past the rate's sample points
      {276, 0},                 // past the table
      {INT_MIN, INT_MIN},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(model.Confirm(c.rate, c.point), std::nullopt) << c.rate << ", " << c.point;
  }
  // 12 quanta, divider 4, sampled after 5.
  EXPECT_EQ(model.Confirm(fast, 0), (BitTiming{1000, 41, 3, 0, 2, 6}));
}

TEST(BpsSetModel, EmptyTableOffersNothing) {
  const BitRateTable empty;
  BpsSetModel model(empty);
  EXPECT_TRUE(model.RateItems().empty());
  EXPECT_FALSE(model.SelectRate(0));
  EXPECT_FALSE(model.SelectSamplePoint(0));
  EXPECT_FALSE(model.OkEnabled());
  EXPECT_EQ(model.Confirm(0, 0), std::nullopt);
}

// A rate entry can exist without sample points (its only one was out of bounds): it is listed,
// offers nothing, and OK cannot be enabled for it.
TEST(BpsSetModel, RateWithoutSamplePointsCannotBeConfirmed) {
  BitRateTable table;
  ASSERT_EQ(table.Add(500, 0, 5, 2, 7, 3), AddOutcome::kSamplePointRejected);
  ASSERT_EQ(table.Add(800, 80, 2, 4, 7, 2), AddOutcome::kInserted);
  BpsSetModel model(table);
  EXPECT_EQ(model.RateItems(), (std::vector<std::string>{"500 Kbps", "800 Kbps"}));

  ASSERT_TRUE(model.SelectRate(1));
  ASSERT_TRUE(model.SelectSamplePoint(0));
  ASSERT_TRUE(model.SelectRate(0));
  EXPECT_TRUE(model.SamplePointItems().empty());
  EXPECT_FALSE(model.SelectSamplePoint(0));
  EXPECT_FALSE(model.OkEnabled());
  EXPECT_EQ(model.Confirm(0, 0), std::nullopt);
}

}  // namespace
}  // namespace tarvel
