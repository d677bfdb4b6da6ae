// The ranges a bus description must keep, as every front end refuses a figure outside them.
#include "operations/bus_description_check.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(CheckBusDescription, NamesTheFigureOutsideItsRange) {
  struct Case {
    BusDescription bus;
    const char* problem;  // nullptr: accepted
  };
  // The cases start from the default bus, which must itself be accepted, so a refusal can come
  // only from the figure a case changes.
  const BusDescription defaults;
  BusDescription longest = defaults;
  // The upper bound itself is accepted, while the case one above it is refused, so the range
  // includes its end.
  longest.length_mm = kBusDescriptionRanges.length_mm_max;
  // Copies the defaults and sets one figure through its member pointer, which keeps each case to a
  // single figure.
  const auto with = [&defaults](auto member, auto value) {
    BusDescription bus = defaults;
    bus.*member = value;
    return bus;
  };
  const Case cases[] = {
      {defaults, nullptr},
      {longest, nullptr},
      {with(&BusDescription::length_mm, std::int64_t{-1}), "the bus length lies between 0 and"},
      {with(&BusDescription::length_mm, kBusDescriptionRanges.length_mm_max + 1),
       "the bus length lies between 0 and 100000 m"},
      {with(&BusDescription::cable_delay_ps_per_m, std::int64_t{0}), "the cable delay lies"},
      {with(&BusDescription::node_delay_ps, std::int64_t{-1}), "the node delay lies"},
      {with(&BusDescription::sjw_tq, 0), "the SJW is 1 to 4 quanta"},
      {with(&BusDescription::sjw_tq, 5), "the SJW is 1 to 4 quanta"},
      {with(&BusDescription::oscillator_tolerance_ppm, std::int64_t{100'001}),
       "the oscillator tolerance lies between 0 and 10 %"},
  };
  for (const Case& c : cases) {
    const Outcome<Done, std::string> kept = CheckBusDescription(c.bus);
    if (c.problem == nullptr) {
      EXPECT_TRUE(kept) << kept.error();
    } else {
      ASSERT_FALSE(kept) << c.problem;
      // Searching backwards from position 0 can match only at the very start, so the message must
      // begin with the phrase and may go on after it.
      EXPECT_EQ(kept.error().rfind(c.problem, 0), 0u) << kept.error();
    }
  }
}

}  // namespace
}  // namespace tarvel
