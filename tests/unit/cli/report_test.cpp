/*
 * Compares command line output with literal text: reports in plain text and JSON, bit timings
 * selected from a table, and progress shown as log lines, a redrawn line or rows for several
 * ports. The report functions return strings, so those tests fill a small struct, render it and
 * compare. The progress classes write to a stream, here a std::ostringstream read back afterwards,
 * and a display is driven in the order SetRange, SetPosition, Finish. Where speed or time left is
 * compared, the time is a fixed number or a clock the test moves itself, so the result doesn't
 * depend on the machine.
 */
#include "cli/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/progress_board.h"
#include "cli/progress_display.h"
#include "operations/json_writer.h"

namespace tarvel::cli {
namespace {

TEST(JsonWriter, NestsAndSeparatesAndEscapes) {
  JsonWriter json;
  json.BeginObject();
  json.Key("a").Int(-1);
  json.Key("list").BeginArray().Int(1).String("x\"y\\z\n\x01").Bool(true).Null().EndArray();
  json.Key("empty").BeginObject().EndObject();
  // The second argument is the number of decimals, and the value is rounded, not cut: 1.23456
  // gives 1.235.
  json.Key("n").Number(1.23456, 3);
  json.EndObject();
  EXPECT_EQ(json.str(),
            R"({"a": -1, "list": [1, "x\"y\\z\n\u0001", true, null], "empty": {}, "n": 1.235})");
}

TEST(Reports, VersionTextAndJsonNamingThePort) {
  EXPECT_EQ(VersionReport({1, 3}, false, "/dev/ttyUSB0"), "Version 1.3\n");
  // The minor number is printed plainly, without padding, so 0 and 255 read as 0.255. The port
  // appears in the JSON only.
  EXPECT_EQ(VersionReport({0, 255}, true, "COM12"),
            "{\"port\": \"COM12\", \"major\": 0, \"minor\": 255, \"text\": \"Version "
            "0.255\"}\n");
  EXPECT_EQ(ErrorReportJson("no port given", 2, ""),
            "{\"port\": null, \"error\": \"no port given\", \"exit_status\": 2}\n");
}

TEST(Reports, CountersAreUnsigned32BitValues) {
  StatusCounters counters;
  counters.can0 = {258, 1, 2, 3, 4, 5};
  // The counters are held as signed ints but printed as the same 32 bits read unsigned: -1 becomes
  // 4294967295 and INT_MIN becomes 2147483648, while INT_MAX stays 2147483647. Printing the signed
  // value directly would show a negative count.
  counters.can1 = {-1, INT_MIN, 8, 9, 10, INT_MAX};
  const std::string text = CountersReport(counters, false, "p");
  EXPECT_NE(text.find("CAN0 TX count                  258\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CAN1 TX count           4294967295\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CAN1 RX count           2147483648\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CAN1 RX Warning count   2147483647\n"), std::string::npos) << text;
  EXPECT_EQ(CountersReport(counters, true, "p"),
            "{\"port\": \"p\", \"can0\": {\"tx\": 258, \"rx\": 1, \"error\": 2, \"bus_off\": 3, "
            "\"tx_warning\": 4, \"rx_warning\": 5}, \"can1\": {\"tx\": 4294967295, \"rx\": "
            "2147483648, \"error\": 8, \"bus_off\": 9, \"tx_warning\": 10, \"rx_warning\": "
            "2147483647}}\n");
}

TEST(Reports, ConfigShowsSlotTextsCodesAndFlags) {
  RepeaterConfig config = DefaultConfig();
  // Index 5 is slot 6 in the report. With all codes 0, each of the three segments lasts one
  // quantum more than its code, so a bit is 1 + 1 + 1 + 1 = 4 quanta, sampled after 3 of them, at
  // 75 %. The rate and SP columns still show the stored zeros, as they aren't worked out from the
  // codes.
  config.slots[5] = BitTiming{};
  config.listen_can1 = 1;
  const std::string text = ConfigReport(config, false, "p");
  // Each slot in the CAN standard's terms beside its codes: 16 quanta of 333.3 ns per bit, the
  // sample point after 1 + 4 + 4 of them.
  EXPECT_EQ(text.substr(0, text.find('\n', 80) + 1),
            "slot  kbit/s  SP %  real SP   tq ns  tq/bit  prop  phase 1  phase 2  codes\n"
            "   1     250    75   75.0 %   333.3      12     4        4        3  15/3/3/2\n")
      << text;
  // Codes read back as they are, whatever rate they give.
  EXPECT_NE(text.find("\n   6       0     0   75.0 %    20.8       4     1        1        1  "
                      "0/0/0/0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("CAN0 listen mode  off\nCAN1 listen mode  on\n"), std::string::npos) << text;
  const std::string json = ConfigReport(config, true, "p");
  EXPECT_TRUE(json.starts_with("{\"port\": \"p\", \"slots\": [")) << json;
  // The action adds a "written" member between the port and the slots; the default action, used
  // for the JSON above, leaves it out.
  EXPECT_TRUE(ConfigReport(config, true, "p", ConfigAction::kWritten)
                  .starts_with("{\"port\": \"p\", \"written\": true, \"slots\": ["));
  // The quantum follows from the prescaler code plus one: 16 steps of 20.8333 ns are 333.333 ns,
  // and 12 quanta make the 4 us of a 250 kbit/s bit. JSON keeps three decimals where the table
  // shows one.
  EXPECT_NE(json.find("{\"slot\": 1, \"bit_rate_kbps\": 250, \"sample_point_pct\": 75, "
                      "\"real_sample_point_pct\": 75.0, \"prescaler\": 15, \"seg_a\": 3, "
                      "\"seg_b\": 3, \"seg_c\": 2, \"quantum_ns\": 333.333, \"quanta\": 12, "
                      "\"propagation_tq\": 4, \"phase1_tq\": 4, \"phase2_tq\": 3, "
                      "\"text\": \"250 kbit/s at 75 %\"}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"listen_can0\": false, \"listen_can1\": true}"), std::string::npos);
}

// Dereferences the result without checking it, so it may only be given text that parses.
SamplePointQuery SamplePoint(std::string_view text) {
  return *ParseSamplePoint(text);
}

TEST(Timings, SelectsByRateSamplePointAndError) {
  const BitRateTable table = ComputeBitRateTable();
  // The selection holds rate, sample point and largest error in percent; a member left empty
  // doesn't filter.
  const std::vector<TimingRow> at_1000 = SelectTimings(table, {1000, {}, {}});
  // Without this the loop below would pass on an empty selection without checking a single row.
  ASSERT_FALSE(at_1000.empty());
  for (const TimingRow& row : at_1000) {
    EXPECT_EQ(row.timing.bit_rate_kbps, 1000);
  }
  const std::vector<TimingRow> one = SelectTimings(table, {250, SamplePoint("75"), {}});
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0].timing.bit_rate_kbps, 250);
  EXPECT_EQ(one[0].timing.sample_point_pct, 75);
  for (const TimingRow& row : SelectTimings(table, {{}, SamplePoint("38"), {}})) {
    EXPECT_EQ(row.timing.sample_point_pct, 38);
  }
  // A decimal sample point picks entries by their real sample point.
  // A decimal sample point picks entries by their real sample point: the 72 % entries sample at
  // 72.22 % (13 of 18 quanta) or 72.73 % (16 of 22).
  const std::vector<TimingRow> real = SelectTimings(table, {{}, SamplePoint("72.2"), {}});
  ASSERT_FALSE(real.empty());
  for (const TimingRow& row : real) {
    EXPECT_EQ(row.timing.sample_point_pct, 72);
    EXPECT_NEAR(RealSamplePointPct(row.timing), 72.2222, 1e-4);
  }
  // The two decimal values split the 72 % entries between them: no entry is lost and none is
  // counted twice.
  EXPECT_EQ(real.size() + SelectTimings(table, {{}, SamplePoint("72.7"), {}}).size(),
            SelectTimings(table, {{}, SamplePoint("72"), {}}).size());
  EXPECT_TRUE(SelectTimings(table, {116, {}, {}}).empty());

  const std::vector<TimingRow> all_of_11 = SelectTimings(table, {11, {}, {}});
  const std::vector<TimingRow> close_of_11 = SelectTimings(table, {11, {}, 1.0});
  // Strictly fewer, because some 11 kbit/s entries miss the rate by more than 1 %.
  EXPECT_LT(close_of_11.size(), all_of_11.size());
  for (const TimingRow& row : close_of_11) {
    EXPECT_LE(std::fabs(row.error_pct), 1.0);
  }
  // A limit of 0 keeps exactly the entries whose codes reach the rate exactly.
  const std::vector<TimingRow> all = SelectTimings(table, {});
  const auto exact = std::count_if(all.begin(), all.end(),
                                   [](const TimingRow& row) { return row.error_pct == 0.0; });
  EXPECT_EQ(static_cast<std::ptrdiff_t>(SelectTimings(table, {{}, {}, 0.0}).size()), exact);
}

TEST(Reports, UpdateOutcomes) {
  UpdateSummary summary{"COM3", UpdateOutcome::kComplete, 13'597, 0xA30E, 13'597, 1.25};
  // 1.25 lies exactly between two values of one decimal and comes out as 1.2, the even digit; the
  // JSON below keeps three decimals and shows 1.250.
  EXPECT_EQ(UpdateReport(summary, false), "Update complete (13,597 bytes, CRC 0xA30E, 1.2 s)\n");
  summary.outcome = UpdateOutcome::kBlockFailed;
  summary.acknowledged_bytes = 5120;
  // A failed block gives no text here, so a caller printing this report as text prints nothing for
  // that outcome; the JSON form still describes it.
  EXPECT_EQ(UpdateReport(summary, false), "");
  // Only the kind of failure reaches the JSON, as "status"; the number 5 and the system's message
  // don't appear in it.
  summary.fault = {Failure::kLineLost, 5, "Input/output error"};
  EXPECT_EQ(
      UpdateReport(summary, true),
      "{\"port\": \"COM3\", \"outcome\": \"block_failed\", \"status\": \"Communication failure\", "
      "\"image_bytes\": 13597, \"crc\": \"0xA30E\", \"acknowledged_bytes\": 5120, "
      "\"seconds\": 1.250}\n");
}

TEST(ProgressDisplay, ALogGetsALineEveryTenPercent) {
  std::ostringstream err;
  ProgressDisplay display(err, ProgressStyle{});
  display.SetRange(13'597);
  // Blocks of 512 bytes seldom land on a multiple of ten percent, so a line is due at the first
  // position past one: 1,024 bytes are 7 %, and 1,536 are 11 % and give the first line. The loop
  // ends at 13,312 bytes, which is why the full size is reported separately.
  for (std::int32_t acknowledged = 512; acknowledged < 13'597; acknowledged += 512) {
    display.SetPosition(acknowledged);
  }
  display.SetPosition(13'597);
  display.Reached(UpdateStage::kComplete);
  display.Finish();
  const std::string log = err.str();
  std::vector<std::string> lines;
  // Collects only text ended by a newline; end is assigned in the condition before the body or the
  // step reads it.
  for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(log.substr(start, end - start));
  }
  // One line for each ten percent passed, 100 % included. Reached and Finish must add none, or the
  // count and the last line would differ.
  ASSERT_EQ(lines.size(), 10u) << log;
  EXPECT_EQ(lines.front(), "Writing: 11 % (1,536 of 13,597 bytes)");
  // Percentages are cut, not rounded: 7,168 of 13,597 bytes are 52.7 %.
  EXPECT_EQ(lines[4], "Writing: 52 % (7,168 of 13,597 bytes)");
  EXPECT_EQ(lines.back(), "Writing: 100 % (13,597 of 13,597 bytes)");
  EXPECT_EQ(display.acknowledged_bytes(), 13'597);
}

TEST(ProgressDisplay, QuietShowsNothing) {
  std::ostringstream err;
  ProgressDisplay display(err, ProgressStyle{ProgressStyle::Kind::kNone});
  display.SetRange(1024);
  display.SetPosition(1024);
  display.Finish();
  EXPECT_EQ(err.str(), "");
}

TEST(ProgressDisplay, ATerminalLineIsRedrawnInPlaceAndEndedOnce) {
  using namespace std::chrono_literals;
  std::chrono::steady_clock::time_point now{};
  std::ostringstream err;
  // The clock is a callable that reads now by reference, so moving now moves the display's time;
  // now is declared first and therefore outlives the display.
  ProgressDisplay display(err, ProgressStyle{ProgressStyle::Kind::kRedrawn, 100}, "Writing",
                          [&] { return now; });
  display.SetRange(13'597);
  // The time has to pass before the position is reported: 5120 bytes in 2 s give 2560 bytes/s, and
  // the 8477 left then take 3.3 s, shown as 0:03.
  now += 2s;
  display.SetPosition(5120);
  EXPECT_DOUBLE_EQ(display.elapsed_seconds(), 2.0);
  display.Finish();
  const std::string shown = err.str();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  EXPECT_EQ(shown.back(), '\n');
  // 8477 bytes left at 2560 bytes/s.
  EXPECT_NE(
      shown.find("\rWriting [###########-------------------]  37 %   5,120/13,597 bytes   0:03 "
                 "left   2560 bytes/s"),
      std::string::npos)
      << shown;
}

struct WidthCase {
  int columns;
  std::string line;
};

TEST(ProgressDisplay, TheLineFitsTheTerminalDroppingTheLeastNeededFirst) {
  for (const WidthCase& c : std::vector<WidthCase>{
           {120,
            "Writing [###########-------------------]  37 %   5,120/13,597 bytes   0:03 left   "
            "2560 "
            "bytes/s"},
           {80, "Writing [#####----------]  37 %   5,120/13,597 bytes   0:03 left   2560 bytes/s"},
           {60, "Writing [###-------]  37 %   5,120/13,597 bytes   0:03 left"},
           {40, "Writing [########---------------]  37 %"},
           {24, "Writing 37 %"},
           {8, "Writing"},
       }) {
    const std::string line = ProgressLine("Writing", 5120, 13'597, 2.0, c.columns);
    // Strictly less: one column stays free, so the cursor doesn't reach the edge, where a terminal
    // may wrap and spoil the redraw.
    EXPECT_LT(static_cast<int>(line.size()), c.columns) << c.columns;
    EXPECT_EQ(line, c.line) << c.columns;
  }
}

TEST(ProgressBoard, EachPortRedrawsItsOwnRowAndNothingShowsBeforeTheFirst) {
  std::ostringstream err;
  ProgressBoard board(err, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
  EXPECT_EQ(err.str(), "");
  // The first Draw, whichever row it names, writes both rows as waiting and only then redraws its
  // own. The cursor rests below the last row, so row 1 of 2 is one line up and row 0 two. After
  // the text, the rest of the row is cleared and the cursor goes back down by the same count,
  // ready for the next Draw.
  board.Draw(1, "/dev/ttyUSB1 [#---]  25 %");
  board.Draw(0, "/dev/ttyUSB0 [##--]  50 %");
  EXPECT_EQ(err.str(),
            "/dev/ttyUSB0  waiting\n/dev/ttyUSB1  waiting\n"
            "\x1b[1A\r/dev/ttyUSB1 [#---]  25 %\x1b[K\x1b[1B\r"
            "\x1b[2A\r/dev/ttyUSB0 [##--]  50 %\x1b[K\x1b[2B\r");
}

}  // namespace
}  // namespace tarvel::cli
