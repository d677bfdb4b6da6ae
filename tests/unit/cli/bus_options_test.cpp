#include "cli/bus_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cli/bus_slots.h"

namespace tarvel::cli {
namespace {

struct QuantityCase {
  std::function<Checked<std::int64_t>(std::string_view)> parse;
  const char* text;
  std::int64_t value;  // when error is empty
  const char* error;   // a part of the refusal; "" when accepted
};

TEST(BusOptions, ReadsEachFigureInItsUnitsExactly) {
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
    const Checked<std::int64_t> parsed = c.parse(c.text);
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(parsed.value) << c.text << ": " << parsed.error;
      EXPECT_EQ(*parsed.value, c.value) << c.text;
    } else {
      EXPECT_FALSE(parsed.value) << c.text;
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.text << ": " << parsed.error;
    }
  }
}

TEST(BusOptions, DescribeABusOnlyWithItsLength) {
  BusOptions none;
  const Checked<std::optional<BusDescription>> without = BusFromOptions(none);
  ASSERT_TRUE(without.value);
  EXPECT_FALSE(*without.value);

  BusOptions only_sjw;
  only_sjw.sjw = "2";
  const Checked<std::optional<BusDescription>> refused = BusFromOptions(only_sjw);
  EXPECT_FALSE(refused.value);
  EXPECT_EQ(refused.error, "--sjw describes a bus: give its length too (--bus-length 40m)");

  BusOptions full;
  full.length = "40m";
  full.cable_delay = "5.5ns/m";
  full.node_delay = "80ns";
  full.sjw = "2tq";
  full.oscillator = "0.05%";
  const Checked<std::optional<BusDescription>> bus = BusFromOptions(full);
  ASSERT_TRUE(bus.value && *bus.value) << bus.error;
  EXPECT_EQ(**bus.value, (BusDescription{40'000, 5'500, 80'000, 2, 500}));
  EXPECT_EQ(BusText(**bus.value),
            "40 m of 5.5 ns/m cable, nodes 80 ns, SJW 2, oscillators \u00b10.05 %");

  full.sjw = "5";
  EXPECT_EQ(BusFromOptions(full).error, "the SJW is 1 to 4 quanta");
}

TEST(BusAssignments, RefuseAMisfitTakeTheBestCodesAndKeepTheOthersAsBefore) {
  const BitRateTable table = ComputeBitRateTable();
  BusDescription bus;
  bus.length_mm = 100'000;
  // 500 kbit/s at 81 %: 12 quanta before the sample point, all taken by 100 m.
  const std::vector<std::string> misfit = {"1=500@81"};
  const Checked<BusAssignments> refused = ParseAssignmentsForBus(misfit, table, bus, false);
  EXPECT_FALSE(refused.value);
  EXPECT_NE(refused.error.find("slot 1: 500 kbit/s at 81 % does not suit the bus"),
            std::string::npos)
      << refused.error;
  const Checked<BusAssignments> forced = ParseAssignmentsForBus(misfit, table, bus, true);
  ASSERT_TRUE(forced.value) << forced.error;
  EXPECT_EQ(forced.value->notes.size(), 1u);
  EXPECT_FALSE(forced.value->codes_given[0]);

  // Without a sample point: the search's codes, written even over the same rate and sample point.
  const std::vector<std::string> best = {"2=500k", "3=250@75"};
  const Checked<BusAssignments> chosen = ParseAssignmentsForBus(best, table, bus, false);
  ASSERT_TRUE(chosen.value) << chosen.error;
  ASSERT_EQ(chosen.value->assignments.size(), 2u);
  EXPECT_EQ(chosen.value->assignments[0].timing, (BitTiming{500, 87, 5, 4, 7, 1}));
  EXPECT_TRUE(chosen.value->codes_given[1]);
  EXPECT_FALSE(chosen.value->codes_given[2]);

  // Without a bus nothing changes: SLOT=RATE is refused with what it needs.
  const Checked<BusAssignments> no_bus = ParseAssignmentsForBus(best, table, std::nullopt, false);
  EXPECT_FALSE(no_bus.value);
  EXPECT_NE(no_bus.error.find("(--bus-length 40m)"), std::string::npos) << no_bus.error;
  const std::vector<std::string> twice = {"2=500k", "2=250@75"};
  EXPECT_EQ(ParseAssignmentsForBus(twice, table, bus, false).error, "slot 2 is named twice");
}

}  // namespace
}  // namespace tarvel::cli
