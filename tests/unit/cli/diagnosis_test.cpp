/*
 * Feeds hand-made counter snapshots through the diagnosis and checks its wording. CompareCounters
 * turns two snapshots and the time between them into changes and rates, ReadBus draws the verdicts
 * from these, and DiagnosisReport writes both out as text or as one line of JSON. The progress
 * line is tested apart, as it is made from the time and the terminal's width alone.
 */
#include "cli/diagnosis.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::cli {
namespace {

// Ten seconds of a bus where CAN0 carries 800 frames a second and CAN1 fails alone.
CounterComparison LoneCan1() {
  StatusCounters before;
  StatusCounters after;
  // Over the 10 s these become rates: 8000 / 10 = 800 frames a second received on CAN0, 3200 / 10
  // = 320 errors a second on CAN1.
  after.can0[1] = 8000;
  after.can1[2] = 3200;
  after.can1[3] = 100;
  after.can1[4] = 100;
  return CompareCounters(before, after, 10.0);
}

TEST(DiagnosisTest, TextIsTheReadingInWordsAndALineNamingTheChannelsInTrouble) {
  const CounterComparison comparison = LoneCan1();
  const std::string text =
      DiagnosisReport(comparison, ReadBus(comparison), 11, 10, false, "/dev/ttyUSB0");
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "CAN0: healthy: 800 frames/s received, no errors\n");
  EXPECT_NE(text.find("\nCAN1: trouble: 3200 errors (320/s), 100 bus-off events, 100 transmit "
                      "warnings, nothing received, nothing sent; likely alone on the bus"),
            std::string::npos)
      << text;
  // The report ends in a line break. Searching back from size() - 2 skips it and finds the one
  // before the last line.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "Trouble found on CAN1 in 10 s.\n");

  StatusCounters quiet;
  const CounterComparison nothing = CompareCounters(quiet, quiet, 2.5);
  const std::string calm = DiagnosisReport(nothing, ReadBus(nothing), 4, 2.5, false, "COM3");
  EXPECT_EQ(calm.substr(calm.rfind('\n', calm.size() - 2) + 1), "No trouble found in 2.5 s.\n");
}

TEST(DiagnosisTest, JsonCarriesTheVerdictsTheCausesAndEveryCountersChange) {
  const CounterComparison comparison = LoneCan1();
  const std::string json = DiagnosisReport(comparison, ReadBus(comparison), 11, 10, true, "COM3");
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  // rfind with position 0 matches only at the start, so this tests the prefix.
  EXPECT_EQ(
      json.rfind("{\"port\": \"COM3\", \"seconds\": 10.000, \"reads\": 11, \"trouble\": true, "
                 "\"restarted\": false, ",
                 0),
      0u)
      << json;
  EXPECT_NE(
      json.find("{\"channel\": \"CAN1\", \"verdict\": \"trouble\", \"listening\": null, "
                "\"what\": \"3200 errors (320/s), 100 bus-off events, 100 transmit "
                "warnings, nothing received, nothing sent\", \"likely\": [\"alone on the bus"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("\"bus_off\": {\"value\": 100, \"change\": 100, \"rate_per_s\": 10.0}"),
            std::string::npos)
      << json;
}

TEST(DiagnosisTest, TheProgressLineFitsItsColumnsLeavingTheLastOneFree) {
  struct Case {
    double seconds;
    int columns;
    std::string line;
  };
  // The bar gets the room left over, up to 30 cells, and drops fractions: 5.5 of 10 s fills 16 of
  // 30. At 45 columns 11 cells make a line of 44 characters; at 44 columns 10 cells make 43. At 43
  // the bar goes, and at 20 the words go too. Time past the end shows as the end.
  const Case cases[] = {
      {0, 80, "Reading the counters [------------------------------] 0 of 10 s"},
      {5.5, 80, "Reading the counters [################--------------] 5 of 10 s"},
      {10, 80, "Reading the counters [##############################] 10 of 10 s"},
      {12, 80, "Reading the counters [##############################] 10 of 10 s"},
      {5, 45, "Reading the counters [#####------] 5 of 10 s"},
      {5, 44, "Reading the counters [#####-----] 5 of 10 s"},
      {5, 43, "Reading the counters 5 of 10 s"},
      {5, 20, "5 of 10 s"},
  };
  for (const Case& c : cases) {
    const std::string line = DiagnosisProgressLine(c.seconds, 10, c.columns);
    EXPECT_EQ(line, c.line) << c.columns << " columns, " << c.seconds << " s";
    EXPECT_LT(static_cast<int>(line.size()), std::max(c.columns, 10)) << c.columns;
  }
}

}  // namespace
}  // namespace tarvel::cli
