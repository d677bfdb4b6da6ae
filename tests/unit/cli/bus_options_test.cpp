/*
 * Checks the path from the bus figures typed on the command line to the bit timings chosen for
 * that bus. Single figures are parsed to whole numbers of a small unit, BusFromOptions gathers
 * them into an optional description, and ParseAssignmentsForBus weighs slot assignments against
 * that description and the bit rate table. A refusal travels as the error string of an Outcome, so
 * the tests compare its wording as well as the values. The tests share no state.
 */
#include "cli/bus_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cli/bus_slots.h"

namespace tarvel::cli {
namespace {

struct QuantityCase {
  std::function<Outcome<std::int64_t, std::string>(std::string_view)> parse;
  const char* text;
  std::int64_t value;  // when error is empty
  const char* error;   // a part of the refusal; "" when accepted
};

TEST(BusOptions, ReadsEachFigureInItsUnitsExactly) {
  // Results are whole millimetres, picoseconds per metre, picoseconds or parts per million. A
  // figure that would need a fraction of these is refused, not rounded: 1.2345 m would be 1234.5
  // mm, and 0.0001 ns a tenth of a picosecond. A percentage is multiplied by 10,000, so 0.005 %
  // becomes 50 ppm.
  const QuantityCase cases[] = {
      {ParseLengthMm, "80m", 80'000, ""},
      {ParseLengthMm, "12.5m", 12'500, ""},
      {ParseLengthMm, "12.5 m", 12'500, ""},
      {ParseLengthMm, "0.2km", 200'000, ""},
      {ParseLengthMm, "0m", 0, ""},
      {ParseLengthMm, "80", 0, "'80' has no unit: 80m?"},
      {ParseLengthMm, "1.2345m", 0, "is finer than 1 mm"},
      {ParseLengthMm, "80ft", 0, "the unit is one of m, km, mm"},
      {ParseLengthMm, "-5m", 0, "is not a length"},
      {ParseLengthMm, ".5m", 0, "is not a length"},
      {ParseLengthMm, "1.2.3m", 0, "is not a length"},
      {ParseLengthMm, "1234567890m", 0, "is not a length"},
      {ParseCableDelayPsPerM, "5ns/m", 5'000, ""},
      {ParseCableDelayPsPerM, "5.5ns/m", 5'500, ""},
      {ParseCableDelayPsPerM, "5", 0, "'5' has no unit: 5ns/m?"},
      {ParseDelayPs, "250ns", 250'000, ""},
      {ParseDelayPs, "0.25us", 250'000, ""},
      {ParseDelayPs, "80ns", 80'000, ""},
      {ParseDelayPs, "0.0001ns", 0, "is finer than 1 ps"},
      {ParseTolerancePpm, "0.1%", 1'000, ""},
      {ParseTolerancePpm, "0.005%", 50, ""},
      {ParseTolerancePpm, "50ppm", 50, ""},
      {ParseTolerancePpm, "0.1", 0, "'0.1' has no unit: 0.1%?"},
  };
  for (const QuantityCase& c : cases) {
    const Outcome<std::int64_t, std::string> parsed = c.parse(c.text);
    // The conversion to a string compares the content, not the pointer. Rows with a refusal carry
    // 0 as their value, which isn't looked at.
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, c.value) << c.text;
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_NE(parsed.error().find(c.error), std::string::npos)
          << c.text << ": " << parsed.error();
    }
  }
}

TEST(BusOptions, DescribeABusOnlyWithItsLength) {
  BusOptions none;
  // The result has two layers: a failed Outcome is a refusal, while a successful one holding
  // nothing means that no bus was described.
  const Outcome<std::optional<BusDescription>, std::string> without = BusFromOptions(none);
  ASSERT_TRUE(without);
  EXPECT_FALSE(*without);

  BusOptions only_sjw;
  only_sjw.sjw = "2";
  const Outcome<std::optional<BusDescription>, std::string> refused = BusFromOptions(only_sjw);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "--sjw describes a bus: give its length too (--bus-length 40m)");

  BusOptions full;
  full.length = "40m";
  full.cable_delay = "5.5ns/m";
  full.node_delay = "80ns";
  full.sjw = "2tq";
  full.oscillator = "0.05%";
  const Outcome<std::optional<BusDescription>, std::string> bus = BusFromOptions(full);
  // Both layers are tested before the double dereference below.
  ASSERT_TRUE(bus && *bus) << bus.error();
  // The fields in order: 40 m in mm, 5.5 ns/m in ps/m, 80 ns in ps, 2 quanta, and 0.05 % as 500
  // ppm.
  EXPECT_EQ(**bus, (BusDescription{40'000, 5'500, 80'000, 2, 500}));
  EXPECT_EQ(BusText(**bus), "40 m of 5.5 ns/m cable, nodes 80 ns, SJW 2, oscillators \u00b10.05 %");

  // The other options stay valid, so the SJW is the only possible cause of the refusal.
  full.sjw = "5";
  EXPECT_EQ(BusFromOptions(full).error(), "the SJW is 1 to 4 quanta");
}

TEST(BusAssignments, RefuseAMisfitTakeTheBestCodesAndKeepTheOthersAsBefore) {
  const BitRateTable table = ComputeBitRateTable();
  BusDescription bus;
  bus.length_mm = 100'000;
  // 500 kbit/s at 81 %: 12 quanta before the sample point, all taken by 100 m.
  const std::vector<std::string> misfit = {"1=500@81"};
  // The last argument decides about a misfit: false refuses the assignment, true takes it and
  // leaves a note.
  const Outcome<BusAssignments, std::string> refused =
      ParseAssignmentsForBus(misfit, table, bus, false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("slot 1: 500 kbit/s at 81 % does not suit the bus"),
            std::string::npos)
      << refused.error();
  const Outcome<BusAssignments, std::string> forced =
      ParseAssignmentsForBus(misfit, table, bus, true);
  ASSERT_TRUE(forced) << forced.error();
  EXPECT_EQ(forced->notes.size(), 1u);
  // codes_given is indexed by slot number less one, and stays false for slot 1 because the
  // assignment named its sample point.
  EXPECT_FALSE(forced->codes_given[0]);

  // Without a sample point: the search's codes, written even over the same rate and sample point.
  const std::vector<std::string> best = {"2=500k", "3=250@75"};
  const Outcome<BusAssignments, std::string> chosen =
      ParseAssignmentsForBus(best, table, bus, false);
  ASSERT_TRUE(chosen) << chosen.error();
  ASSERT_EQ(chosen->assignments.size(), 2u);
  // assignments follows the order of the arguments, so index 0 is slot 2 here, while the same slot
  // is index 1 in codes_given.
  EXPECT_EQ(chosen->assignments[0].timing, (BitTiming{500, 87, 5, 4, 7, 1}));
  EXPECT_TRUE(chosen->codes_given[1]);
  EXPECT_FALSE(chosen->codes_given[2]);

  // Without a bus nothing changes: SLOT=RATE is refused with what it needs.
  const Outcome<BusAssignments, std::string> no_bus =
      ParseAssignmentsForBus(best, table, std::nullopt, false);
  ASSERT_FALSE(no_bus);
  EXPECT_NE(no_bus.error().find("(--bus-length 40m)"), std::string::npos) << no_bus.error();
  // Both assignments are well formed on their own; the repeated slot is what gets refused.
  const std::vector<std::string> twice = {"2=500k", "2=250@75"};
  EXPECT_EQ(ParseAssignmentsForBus(twice, table, bus, false).error(), "slot 2 is named twice");
}

}  // namespace
}  // namespace tarvel::cli
