/*
 * Checks how a wanted configuration is compared with the one a repeater runs, before anything is
 * written. PlanWrite keeps a slot's present codes when rate and sample point already agree, unless
 * codes were given for that slot, and lists the slots it left alone. Other tests cover the rule
 * that at most one channel listens and the list of slots that differ. No device is involved; each
 * test works on configurations made from the defaults.
 */
#include "operations/config_change.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tarvel {
namespace {

// 250 kbit/s at 75 % on two sets of codes: divider 16 with 12 quanta, and divider 12 with 16.
const BitTiming k250At75 = TimingFromCodes(15, 3, 3, 2);
// Both sets divide the clock by the same product, 16 x 12 = 12 x 16 = 192, and so give the same
// rate.
const BitTiming k250At75OtherCodes = TimingFromCodes(11, 5, 4, 3);
// Half the divider with the same 12 quanta, 8 x 12 = 96, doubles the rate.
const BitTiming k500At75 = TimingFromCodes(7, 3, 3, 2);

// The index counts from zero while slots are reported from one: index 4 is slot 5.
RepeaterConfig WithSlot(std::size_t index, const BitTiming& timing) {
  RepeaterConfig config = DefaultConfig();
  config.slots[index] = timing;
  return config;
}

// Guards the table below, which means something only if the two timings agree in rate and sample
// point yet compare as different.
TEST(PlanWrite, FixtureCodesRunTheSameRate) {
  ASSERT_EQ(k250At75OtherCodes.bit_rate_kbps, 250);
  ASSERT_EQ(k250At75OtherCodes.sample_point_pct, 75);
  ASSERT_NE(k250At75OtherCodes, k250At75);
}

struct PlanCase {
  std::string name;
  RepeaterConfig current;
  RepeaterConfig wanted;
  // One flag per slot, by index. Empty braces set them all to false, meaning no codes were given.
  std::array<bool, kSlotCount> codes_given;
  RepeaterConfig planned;
  std::vector<int> left_alone;
};

class PlanWriteTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanWriteTest, TheSameRateAndSamplePointIsNoChange) {
  const PlanCase& c = GetParam();
  const PlannedWrite plan = PlanWrite(c.current, c.wanted, c.codes_given);
  EXPECT_EQ(plan.config, c.planned);
  EXPECT_EQ(plan.left_alone, c.left_alone);
}

// The first two rows differ only in the flag for index 4: without it the running codes stay and
// slot 5 is listed, with it the wanted codes are planned.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanWriteTest,
    ::testing::Values(
        PlanCase{"SameRateOtherCodesKeptAsItRuns",
                 WithSlot(4, k250At75OtherCodes),
                 DefaultConfig(),
                 {},
                 WithSlot(4, k250At75OtherCodes),
                 {5}},
        PlanCase{"CodesGivenAreWritten",
                 WithSlot(4, k250At75OtherCodes),
                 DefaultConfig(),
                 {false, false, false, false, true, false},
                 DefaultConfig(),
                 {}},
        PlanCase{
            "OtherRateIsAChange", WithSlot(1, k500At75), DefaultConfig(), {}, DefaultConfig(), {}},
        PlanCase{"SameCodesNeedNothing", DefaultConfig(), DefaultConfig(), {}, DefaultConfig(), {}},
        PlanCase{"ListenFlagsStayAsWanted",
                 WithSlot(0, k250At75OtherCodes),
                 [] {
                   // The listen flag comes from the wanted configuration even though slot 1 keeps
                   // its running codes, so leaving a slot alone must not drop the other changes.
                   RepeaterConfig c = DefaultConfig();
                   c.listen_can0 = 1;
                   return c;
                 }(),
                 {},
                 [] {
                   RepeaterConfig c = WithSlot(0, k250At75OtherCodes);
                   c.listen_can0 = 1;
                   return c;
                 }(),
                 {1}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(ListenRule, AtMostOneChannelListens) {
  RepeaterConfig config = DefaultConfig();
  EXPECT_FALSE(BothListenModes(config));
  config.listen_can0 = 1;
  EXPECT_FALSE(BothListenModes(config));
  config.listen_can1 = 1;
  EXPECT_TRUE(BothListenModes(config));
}

TEST(ListenRule, AClickLeavesTheOtherChannelOff) {
  struct Case {
    ListenBoxes after_the_click;  // the clicked box has toggled already
    int clicked;
    ListenBoxes expected;
  };
  for (const Case& c :
       {Case{{true, true}, 0, {true, false}}, Case{{true, true}, 1, {false, true}},
        Case{{false, true}, 0, {false, false}}, Case{{true, false}, 0, {true, false}},
        Case{{false, false}, 1, {false, false}}}) {
    // When both boxes end up ticked, the clicked one wins and the other is cleared. Any other
    // state passes unchanged, including both off.
    EXPECT_EQ(AfterListenClick(c.after_the_click, c.clicked), c.expected) << c.clicked;
  }
}

TEST(ChangedSlots, ListsTheSlotsThatTravelDifferently) {
  // Index 3 differs, so slot 4 is listed with the timing of the second configuration, the one to
  // go to.
  const std::vector<SlotAssignment> changed = ChangedSlots(DefaultConfig(), WithSlot(3, k500At75));
  ASSERT_EQ(changed.size(), 1U);
  EXPECT_EQ(changed[0].slot, 4);
  EXPECT_EQ(changed[0].timing, k500At75);
}

}  // namespace
}  // namespace tarvel
