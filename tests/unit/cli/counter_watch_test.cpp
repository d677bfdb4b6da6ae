/*
 * Checks the report printed for each reading of the repeater's counters, as a text table or as one
 * line of JSON. Each test fills in CounterRead values by hand and passes the newer one to
 * WatchReport with the previous one, or with nothing for a first read. Changes, rates and the
 * verdict on each channel come from comparing the two, so a first read has none of them. Counters
 * are stored as signed 32 bits but reported unsigned, and a falling value has to be told apart as
 * a wrap or a restart.
 */
#include "cli/counter_watch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarvel::cli {
namespace {

const std::optional<RepeaterConfig> kNoConfig;

TEST(CounterWatchTest, TextShowsValueChangeAndRateThenTheReadingInWords) {
  CounterRead first;
  first.counters.can0[0] = 100;
  first.counters.can1[5] = -1;  // 4,294,967,295: it wraps to 1
  // Starting from a copy leaves every other counter unchanged, so only the two set below can move.
  CounterRead second = first;
  second.number = 2;
  // Rates divide the change by the time between the reads: 50 in half a second is 100.0/s, and 2
  // is 4.0/s.
  second.seconds = 0.5;
  second.counters.can0[0] = 150;
  second.counters.can1[5] = 1;

  const std::string before = WatchReport(first, std::nullopt, kNoConfig, false, "COM3");
  // Cutting at the second counter's row pins the title, the heading and the first row exactly,
  // with dashes where there is no earlier read.
  EXPECT_EQ(before.substr(0, before.find("CAN0 RX")),
            "Read 1 at 0.00 s\n"
            "counter                     value       change          rate\n"
            "CAN0 TX count                 100            -             -\n");
  // The colon matters: table rows begin with "CAN0 ", and only the line with the verdict has
  // "CAN0:".
  EXPECT_EQ(before.find("CAN0:"), std::string::npos) << "nothing to compare the first read with";
  const std::string after = WatchReport(second, first, kNoConfig, false, "COM3");
  EXPECT_NE(after.find("Read 2 at 0.50 s\n"
                       "counter                     value       change          rate\n"
                       "CAN0 TX count                 150          +50       100.0/s\n"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("CAN1 RX Warning count           1           +2         4.0/s\n"),
            std::string::npos)
      << "a wrap is a rise: " << after;
  EXPECT_NE(after.find("\nCAN0: healthy: 100 frames/s sent, no errors\nCAN1: trouble: 2 receive "
                       "warnings, nothing received, nothing sent; likely "),
            std::string::npos)
      << after;
}

TEST(CounterWatchTest, AReadAfterARestartSaysSoAndCountsFromZero) {
  CounterRead first;
  first.counters.can0[1] = 1'000'000;
  first.counters.can1[0] = 1'000'000;
  CounterRead second;
  second.number = 2;
  second.seconds = 1;
  // Read as a wrap, going from 1,000,000 to 500 would be a rise of 4,293,967,796, so it is taken
  // as a restart and the change is the new value itself, 500.
  second.counters.can0[1] = 500;
  second.counters.can1[0] = 500;
  const std::string text = WatchReport(second, first, kNoConfig, false, "COM3");
  EXPECT_NE(text.find("CAN0 RX count                 500         +500       500.0/s\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("the repeater restarted: its counters count from zero again\nCAN0: "),
            std::string::npos)
      << text;
  const std::string json = WatchReport(second, first, kNoConfig, true, "COM3");
  EXPECT_NE(json.find("\"rx\": {\"value\": 500, \"change\": 500, \"rate_per_s\": 500.0}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"restarted\": true"), std::string::npos) << json;
}
// On a narrow terminal the rate goes first, then " count", then the change, and the reading's
// words wrap; no line is wider than the terminal, and the columns stay those of the widest
// values a counter can have.
TEST(CounterWatchTest, TextFitsANarrowTerminal) {
  CounterRead first;
  first.counters.can0[0] = -1;  // 4294967295, the widest value
  CounterRead second = first;
  second.number = 2;
  second.seconds = 1;
  second.counters.can0[0] = 2147483647;  // a restart: its change counts from zero
  struct WidthCase {
    int width;
    std::string header;
    std::string first_row;
  };
  // Each width forces the next step. The full row takes 62 columns, so it fits 80 but not 59.
  // Without the rate it takes 46, too many for 40. Dropping " count" saves 6 and fits 40 exactly,
  // and without the change 27 remain for 30.
  const std::vector<WidthCase> cases{
      {80, "counter                     value       change            rate",
       "CAN0 TX count          2147483647  +2147483647  2147483647.0/s"},
      {59, "counter                     value       change",
       "CAN0 TX count          2147483647  +2147483647"},
      {40, "counter               value       change", "CAN0 TX          2147483647  +2147483647"},
      {30, "counter               value", "CAN0 TX          2147483647"},
  };
  // The words after the table, each line's indent taken away and the lines joined by spaces.
  const auto words_after_table = [](const std::vector<std::string>& lines) {
    std::string words;
    for (std::size_t i = 14; i < lines.size(); ++i) {
      if (!words.empty()) {
        words += ' ';
      }
      // Assumes that no line is blank: there the search would give npos and substr would throw.
      words += lines[i].substr(lines[i].find_first_not_of(' '));
    }
    return words;
  };
  const auto lines_of = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    // getline drops the line ends, so the report's final newline adds no empty line to the count.
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  };
  // Without a width nothing wraps, which makes this the reference for the words: 14 lines of table
  // and title, the restart notice and one line for each channel.
  const std::vector<std::string> unlimited =
      lines_of(WatchReport(second, first, kNoConfig, false, "COM3"));
  ASSERT_EQ(unlimited.size(), 17U);
  EXPECT_EQ(unlimited[14], "the repeater restarted: its counters count from zero again");
  for (const WidthCase& c : cases) {
    const std::vector<std::string> all =
        lines_of(WatchReport(second, first, kNoConfig, false, "COM3", c.width));
    for (const std::string& line : all) {
      EXPECT_LE(static_cast<int>(line.size()), c.width) << line;
    }
    ASSERT_GT(all.size(), 17U) << "the last line wraps at " << c.width;
    EXPECT_EQ(all[1], c.header) << c.width;
    EXPECT_EQ(all[2], c.first_row) << c.width;
    // The last row keeps " count" at 80 and 59 and loses it at 40 and 30, so the name changes in
    // all rows, not just the first.
    EXPECT_EQ(all[13].starts_with("CAN1 RX Warning count"), c.width > 40) << all[13];
    // Wrapping may add line breaks and indents, but must not drop or reorder a word.
    EXPECT_EQ(words_after_table(all), words_after_table(unlimited)) << "every word, wrapped";
  }
}

TEST(CounterWatchTest, JsonIsOneLinePerReadWithTheReadingOfEachChannel) {
  CounterRead first;
  CounterRead second;
  second.number = 2;
  second.seconds = 2.0;
  // 7 frames in 2 seconds give the 3.5/s expected below.
  second.counters.can1[1] = 7;
  RepeaterConfig config = DefaultConfig();
  // The configuration is what lets the report say that CAN1 listens.
  config.listen_can1 = 1;
  const std::string json = WatchReport(second, first, config, true, "COM3");
  // The first newline is also the last character, so the report is a single line and is
  // terminated.
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  EXPECT_EQ(json.substr(0, 56),
            "{\"port\": \"COM3\", \"read\": 2, \"seconds\": 2.000, \"can0\": {\"");
  EXPECT_NE(json.find("\"rx\": {\"value\": 7, \"change\": 7, \"rate_per_s\": 3.5}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"restarted\": false, \"channels\": [{\"channel\": \"CAN0\", \"verdict\": "
                      "\"quiet\", \"listening\": false, \"what\": \"no frames and no errors\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"channel\": \"CAN1\", \"verdict\": \"healthy\", \"listening\": true, "
                      "\"what\": \"3.5 frames/s received, no errors\", \"likely\": [], \"note\": "
                      "\"it listens"),
            std::string::npos)
      << json;
  // With no earlier read the keys stay and hold null, so every line has the same set of keys.
  const std::string first_json = WatchReport(first, std::nullopt, config, true, "COM3");
  EXPECT_NE(first_json.find("\"tx\": {\"value\": 0, \"change\": null, \"rate_per_s\": null}"),
            std::string::npos);
  EXPECT_NE(first_json.find("\"restarted\": null, \"channels\": null}"), std::string::npos)
      << first_json;
}

TEST(CounterWatchTest, ValuesAreUnsignedAsStatusShowsThem) {
  CounterRead read;
  read.counters.can0[0] = -1294967296;  // 3,000,000,000 as the wire's signed 32 bits
  // Printed as signed, the value would read -1294967296. Both formats are checked.
  EXPECT_NE(WatchReport(read, std::nullopt, kNoConfig, false, "COM3")
                .find("CAN0 TX count          3000000000"),
            std::string::npos);
  EXPECT_NE(WatchReport(read, std::nullopt, kNoConfig, true, "COM3")
                .find("\"tx\": {\"value\": 3000000000,"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvel::cli
