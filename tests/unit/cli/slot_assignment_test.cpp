/*
 * Tests how command line text becomes changes to a repeater's configuration. Texts such as
 * 1=250@75 are parsed against a table of reachable bit timings, giving a slot with its timing
 * codes or a message naming what was wrong and, where it helps, the nearest choice. ApplyChanges
 * then puts the parsed slots and an optional listen mode into a configuration. Parsing returns an
 * Outcome holding either a value or an error text, so the tests check which one it is before
 * reading it. Timings that run noticeably off their rate are accepted but produce a warning.
 */
#include "cli/slot_assignment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvel::cli {
namespace {

// Built on first use and shared by the tests in this file, which only read it, so the table isn't
// computed again for each parameter.
const BitRateTable& Table() {
  static const BitRateTable table = ComputeBitRateTable();
  return table;
}

struct AssignmentCase {
  std::string text;
  bool accepted;
  int slot;                    // when accepted
  BitTiming timing;            // when accepted
  std::string error_mentions;  // when refused
};

class SlotAssignmentTest : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(SlotAssignmentTest, AcceptsTablePairsAndNamesTheNearestOtherwise) {
  const AssignmentCase& c = GetParam();
  const Outcome<SlotAssignment, std::string> parsed = ParseSlotAssignment(c.text, Table());
  // Has to be an ASSERT: the lines below read the timing or the error, and only one of them
  // exists. The message follows the same rule and asks for the error only when parsing failed.
  ASSERT_EQ(parsed.ok(), c.accepted) << (parsed ? c.text : parsed.error());
  if (c.accepted) {
    const BitTiming& timing = parsed->timing;
    EXPECT_EQ(parsed->slot, c.slot);
    // The cases state only rate and sample point, so these two are compared singly; the codes are
    // checked by the round trip below.
    EXPECT_EQ(timing.bit_rate_kbps, c.timing.bit_rate_kbps);
    EXPECT_EQ(timing.sample_point_pct, c.timing.sample_point_pct);
    // The codes that go to the repeater give back the chosen pair.
    const BitTiming from_codes = TimingFromCodes(
        static_cast<std::uint8_t>(timing.prescaler), static_cast<std::uint8_t>(timing.seg_a),
        static_cast<std::uint8_t>(timing.seg_b), static_cast<std::uint8_t>(timing.seg_c));
    EXPECT_EQ(from_codes, timing);
  } else {
    EXPECT_NE(parsed.error().find(c.error_mentions), std::string::npos) << parsed.error();
  }
}

// A whole sample point matches an entry's label, a decimal one its real sample point rounded to as
// many decimals. At 8 kbit/s, 16 of 22 quanta are 72.727 %: 72.7 and 72.73 match, 72.72 doesn't.
// So 87.5 finds the entry labelled 87. A refused rate or sample point names its neighbours on both
// sides, or just one beyond the end of the range, as with 5 and 2000 kbit/s. Fractions are
// accepted in a rate only if they give whole kbit/s: 0.5M is 500, but 1.0005M would be 1000.5.
INSTANTIATE_TEST_SUITE_P(
    Texts, SlotAssignmentTest,
    ::testing::Values(
        AssignmentCase{"1=250@75", true, 1, {250, 75}, ""},
        AssignmentCase{"6=1000@87%", true, 6, {1000, 87}, ""},
        AssignmentCase{"3=7@68", true, 3, {7, 68}, ""},
        // 116 kbit/s is the first whole rate below 1000 that the clock cannot reach.
        AssignmentCase{"1=116@75", false, 0, {}, "nearest: 115 or 117"},
        AssignmentCase{"1=2000@75", false, 0, {}, "nearest: 1000"},
        AssignmentCase{"1=5@75", false, 0, {}, "nearest: 7"},
        // 1000 kbit/s offers 41, 50, 56, ... 75, 81, 83, 87.
        AssignmentCase{"2=1000@80", false, 0, {}, "nearest: 75 % or 81 %"},
        AssignmentCase{"2=1000@90", false, 0, {}, "nearest: 87 %"},
        AssignmentCase{"0=250@75", false, 0, {}, "slots are numbered 1 to 6"},
        AssignmentCase{"7=250@75", false, 0, {}, "slots are numbered 1 to 6"},
        AssignmentCase{"1=250", false, 0, {}, "SLOT=RATE@SAMPLE_POINT"},
        AssignmentCase{"1@250=75", false, 0, {}, "SLOT=RATE@SAMPLE_POINT"},
        AssignmentCase{"1=250.5@75", false, 0, {}, "not a whole number of kbit/s"},
        AssignmentCase{"x=250@75", false, 0, {}, "the slot is a number"},
        AssignmentCase{"1=@75", false, 0, {}, "is not a bit rate"},
        AssignmentCase{"1=250@", false, 0, {}, "is not a sample point"},
        // Rates with k and M, and real sample points with decimals.
        AssignmentCase{"1=500k@75", true, 1, {500, 75}, ""},
        AssignmentCase{"2=1M@75", true, 2, {1000, 75}, ""},
        AssignmentCase{"2=0.5M@75%", true, 2, {500, 75}, ""},
        AssignmentCase{"4=125@87.5", true, 4, {125, 87}, ""},
        AssignmentCase{"4=125@87.50%", true, 4, {125, 87}, ""},
        AssignmentCase{"1=1m@75", false, 0, {}, "500k or 1M"},
        AssignmentCase{"1=1.0005M@75", false, 0, {}, "not a whole number"},
        AssignmentCase{"1=-250@75", false, 0, {}, "is not a bit rate"},
        AssignmentCase{"1=250@75.0001", false, 0, {}, "is not a sample point"},
        // 72 % is 16 of 22 quanta (72.73 %) at 8 kbit/s, 13 of 18 (72.22 %) at 12.
        AssignmentCase{"1=8@72.7", true, 1, {8, 72}, ""},
        AssignmentCase{"1=8@72.73", true, 1, {8, 72}, ""},
        AssignmentCase{"1=12@72.2", true, 1, {12, 72}, ""},
        AssignmentCase{"1=12@72.7", false, 0, {}, "its 72 % entry samples at 72.222 %"},
        AssignmentCase{"1=8@72.72", false, 0, {}, "its 72 % entry samples at 72.727 %"},
        AssignmentCase{"1=1000@80.5", false, 0, {}, "nearest: 75 % or 81 %"}));

TEST(SlotAssignments, DecimalSamplePointsMatchTheRealOneRounded) {
  const std::vector<std::string> texts{"1=125@87.5", "2=500@75.0"};
  const Outcome<std::vector<SlotAssignment>, std::string> parsed =
      ParseSlotAssignments(texts, Table());
  ASSERT_TRUE(parsed) << parsed.error();
  for (const SlotAssignment& assignment : *parsed) {
    // Compares the real sample point, not the whole-number label, which is 87 for the first text.
    // Both values are exact in binary.
    EXPECT_DOUBLE_EQ(RealSamplePointPct(assignment.timing), assignment.slot == 1 ? 87.5 : 75.0);
  }
}

// An empty kbps means that the text must be refused.
struct RateCase {
  std::string text;
  std::optional<std::int32_t> kbps;
};

TEST(RateText, KiloAndMegaSuffixes) {
  // A decimal point needs digits on both sides, and the result must be whole kbit/s that fit 32
  // bits: 0.125M is 125, 83.5k is no whole number, and 9999999999 is too large. Exponents and
  // inner spaces are refused.
  for (const RateCase& c :
       {RateCase{"250", 250}, RateCase{"250k", 250}, RateCase{"250K", 250}, RateCase{"1M", 1000},
        RateCase{"0.125M", 125}, RateCase{"83.5k", std::nullopt}, RateCase{"k", std::nullopt},
        RateCase{"", std::nullopt}, RateCase{"1.M", std::nullopt}, RateCase{".5M", std::nullopt},
        RateCase{"1e3", std::nullopt}, RateCase{"9999999999", std::nullopt},
        RateCase{"1 M", std::nullopt}}) {
    const Outcome<std::int32_t, std::string> parsed = ParseBitRateKbps(c.text);
    // A refusal becomes an empty optional, so one comparison covers both outcomes. The quotes keep
    // an empty text visible in a failure message.
    EXPECT_EQ(parsed ? std::optional(*parsed) : std::nullopt, c.kbps) << "'" << c.text << "'";
  }
}

TEST(RateWarnings, OnlyRatesMoreThanOnePercentOff) {
  const std::vector<SlotAssignment> assignments{
      {1, *FindTiming(Table(), 250, *ParseSamplePoint("75"))},
      {2, *FindTiming(Table(), 11, *ParseSamplePoint("87"))}};
  const std::vector<std::string> warnings = RateWarnings(assignments);
  // Slot 1 gives no warning, as 250 kbit/s is within the limit. Slot 2 runs between 6 and 7 %
  // fast, so roughly 11.7 kbit/s instead of 11.
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_TRUE(warnings[0].starts_with("slot 2: 11 kbit/s at 87 % really runs at ")) << warnings[0];
  EXPECT_NE(warnings[0].find("(+6."), std::string::npos) << warnings[0];
}

TEST(SlotAssignments, ASlotNamedTwiceIsRefused) {
  // The repeated slot is neither next to the first nor given the same timing: the whole list is
  // refused, and the later text doesn't win.
  const std::vector<std::string> texts{"1=250@75", "2=500@75", "1=125@75"};
  const auto parsed = ParseSlotAssignments(texts, Table());
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "slot 1 is named twice");
}

// The three modes, also in the words and case that config prints ("CAN0 listen mode  off"); one
// mode however often --listen repeats it, and never two.
TEST(ListenMode, ParsesTheThreeModesOnly) {
  EXPECT_EQ(*ParseListenMode("can0"), ListenMode::kCan0);
  EXPECT_EQ(*ParseListenMode("CAN0"), ListenMode::kCan0);
  EXPECT_EQ(*ParseListenMode("can1"), ListenMode::kCan1);
  EXPECT_EQ(*ParseListenMode("none"), ListenMode::kNone);
  EXPECT_EQ(*ParseListenMode("off"), ListenMode::kNone);
  EXPECT_EQ(ParseListenMode("both").error(), "listen mode 'both' is not can0, can1 or none (off)");
  // The beginning of a valid word isn't enough.
  EXPECT_FALSE(ParseListenMode("can"));

  struct Case {
    std::vector<std::string> given;
    std::optional<ListenMode> mode;
    std::string error;
  };
  // Modes are compared by meaning, not by word, so off and none agree. Two different channels get
  // their own message, because only one may listen; other mixtures get the general one. An unknown
  // word is reported as such even after a valid one.
  const std::vector<Case> cases{
      {{"can1", "can1"}, ListenMode::kCan1, ""},
      {{"off", "none"}, ListenMode::kNone, ""},
      {{"can0", "can1"},
       std::nullopt,
       "--listen can0 and can1: at most one channel may listen; give one of them"},
      {{"can0", "none"},
       std::nullopt,
       "--listen given twice with different modes; give one: can0, can1 or none"},
      {{"can0", "both"}, std::nullopt, "listen mode 'both' is not can0, can1 or none (off)"},
  };
  for (const Case& c : cases) {
    const Outcome<ListenMode, std::string> parsed = ParseListenModes(c.given);
    // The messages print given[0] and given[1], so a case needs at least two texts.
    if (c.mode) {
      ASSERT_TRUE(parsed) << c.given[0] << " " << c.given[1] << ": " << parsed.error();
      EXPECT_EQ(*parsed, *c.mode) << c.given[0] << " " << c.given[1];
    } else {
      ASSERT_FALSE(parsed) << c.given[0] << " " << c.given[1];
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

struct ListenCase {
  std::int32_t can0_before;
  std::int32_t can1_before;
  std::optional<ListenMode> mode;
  std::int32_t can0_after;
  std::int32_t can1_after;
};

class ApplyListenTest : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ApplyListenTest, ListenModesExcludeEachOther) {
  const ListenCase& c = GetParam();
  RepeaterConfig config;
  config.listen_can0 = c.can0_before;
  config.listen_can1 = c.can1_before;
  // The empty list leaves the slots alone, so only the listen mode acts here.
  const RepeaterConfig changed = ApplyChanges(config, {}, c.mode);
  EXPECT_EQ(changed.listen_can0, c.can0_after);
  EXPECT_EQ(changed.listen_can1, c.can1_after);
}

// Choosing a channel sets its flag and clears the other, even when both were set before, and none
// clears both. The last row shows that an absent mode differs from none: it doesn't even correct a
// configuration with both flags set.
INSTANTIATE_TEST_SUITE_P(Modes, ApplyListenTest,
                         ::testing::Values(ListenCase{0, 1, ListenMode::kCan0, 1, 0},
                                           ListenCase{1, 0, ListenMode::kCan1, 0, 1},
                                           ListenCase{1, 1, ListenMode::kNone, 0, 0},
                                           ListenCase{1, 1, ListenMode::kCan0, 1, 0},
                                           // Without --listen the flags stay as read.
                                           ListenCase{1, 1, std::nullopt, 1, 1}));

TEST(ApplyChanges, ChangesOnlyTheNamedSlots) {
  const RepeaterConfig before = DefaultConfig();
  // After rate and sample point come the prescaler and the three segment codes, each one less than
  // its length. For slot 6, a bit is 1 + 5 + 8 + 2 = 16 quanta, sampled after 14, at 87.5 %.
  const std::vector<SlotAssignment> assignments{{2, {500, 75, 7, 3, 3, 2}},
                                                {6, {1000, 87, 2, 4, 7, 1}}};
  const RepeaterConfig after = ApplyChanges(before, assignments, std::nullopt);
  for (int s = 0; s < kSlotCount; ++s) {
    // Assignments count slots from 1 and the array from 0, so slots 2 and 6 are at indexes 1 and
    // 5. The other four must equal the configuration before the change.
    const BitTiming expected = s == 1   ? assignments[0].timing
                               : s == 5 ? assignments[1].timing
                                        : before.slots[static_cast<std::size_t>(s)];
    EXPECT_EQ(after.slots[static_cast<std::size_t>(s)], expected) << "slot " << s;
  }
}

}  // namespace
}  // namespace tarvel::cli
