#include "cli/counter_watch.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tarvel::cli {
namespace {

TEST(CounterWatchTest, ChangeCountsAcrossTheWrap) {
  EXPECT_EQ(CounterChange(5, 9), 4U);
  EXPECT_EQ(CounterChange(-1, 2), 3U);                  // 0xFFFFFFFF to 2
  EXPECT_EQ(CounterChange(0x7FFFFFFF, INT32_MIN), 1U);  // past the signed limit
}

TEST(CounterWatchTest, TextShowsValueChangeAndRate) {
  CounterRead first;
  first.counters.can0[0] = 100;
  first.counters.can1[5] = -1;
  CounterRead second = first;
  second.number = 2;
  second.seconds = 0.5;
  second.counters.can0[0] = 150;
  second.counters.can1[5] = 1;

  const std::string before = WatchReport(first, std::nullopt, false, "COM3");
  EXPECT_EQ(before.substr(0, before.find("CAN0 RX")),
            "Read 1 at 0.00 s\n"
            "counter                     value       change          rate\n"
            "CAN0 TX count                 100            -             -\n");
  const std::string after = WatchReport(second, first, false, "COM3");
  EXPECT_NE(after.find("Read 2 at 0.50 s\n"
                       "counter                     value       change          rate\n"
                       "CAN0 TX count                 150          +50       100.0/s\n"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("CAN1 RX Warning count           1           +2         4.0/s\n"),
            std::string::npos)
      << after;
}

// On a narrow terminal the rate goes first, then " count", then the change; no line is wider
// than the terminal, and the columns stay those of the widest values a counter can have.
TEST(CounterWatchTest, TextFitsANarrowTerminal) {
  CounterRead first;
  first.counters.can0[0] = -1;  // 4294967295, the widest value
  CounterRead second = first;
  second.number = 2;
  second.seconds = 1;
  second.counters.can0[0] = 2147483647;  // a change of 2147483648
  struct WidthCase {
    int width;
    std::string header;
    std::string first_row;
  };
  const std::vector<WidthCase> cases{
      {80, "counter                     value       change            rate",
       "CAN0 TX count          2147483647  +2147483648  2147483648.0/s"},
      {59, "counter                     value       change",
       "CAN0 TX count          2147483647  +2147483648"},
      {40, "counter               value       change", "CAN0 TX          2147483647  +2147483648"},
      {30, "counter               value", "CAN0 TX          2147483647"},
  };
  for (const WidthCase& c : cases) {
    const std::string text = WatchReport(second, first, false, "COM3", c.width);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) {
      EXPECT_LE(static_cast<int>(line.size()), c.width) << line;
      all.push_back(line);
    }
    ASSERT_EQ(all.size(), 14U) << text;
    EXPECT_EQ(all[1], c.header) << c.width;
    EXPECT_EQ(all[2], c.first_row) << c.width;
    EXPECT_EQ(all[13].starts_with("CAN1 RX Warning count"), c.width > 40) << all[13];
  }
}

TEST(CounterWatchTest, JsonIsOneLinePerRead) {
  CounterRead first;
  CounterRead second;
  second.number = 2;
  second.seconds = 2.0;
  second.counters.can1[1] = 7;
  const std::string json = WatchReport(second, first, true, "COM3");
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  EXPECT_EQ(json.substr(0, 56),
            "{\"port\": \"COM3\", \"read\": 2, \"seconds\": 2.000, \"can0\": {\"");
  EXPECT_NE(json.find("\"rx\": {\"value\": 7, \"change\": 7, \"rate_per_s\": 3.5}"),
            std::string::npos)
      << json;
  EXPECT_NE(WatchReport(first, std::nullopt, true, "COM3")
                .find("\"tx\": {\"value\": 0, \"change\": null, \"rate_per_s\": null}"),
            std::string::npos);
}

TEST(CounterWatchTest, ValuesAreUnsignedAsStatusShowsThem) {
  CounterRead read;
  read.counters.can0[0] = -1294967296;  // 3,000,000,000 as the wire's signed 32 bits
  EXPECT_NE(
      WatchReport(read, std::nullopt, false, "COM3").find("CAN0 TX count          3000000000"),
      std::string::npos);
  EXPECT_NE(WatchReport(read, std::nullopt, true, "COM3").find("\"tx\": {\"value\": 3000000000,"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvel::cli
