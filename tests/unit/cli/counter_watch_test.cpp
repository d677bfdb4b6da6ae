#include "cli/counter_watch.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::cli {
namespace {

const std::optional<RepeaterConfig> kNoConfig;

TEST(CounterWatchTest, TextShowsValueChangeAndRateThenTheReadingInWords) {
  CounterRead first;
  first.counters.can0[0] = 100;
  first.counters.can1[5] = -1;  // 4,294,967,295: it wraps to 1
  CounterRead second = first;
  second.number = 2;
  second.seconds = 0.5;
  second.counters.can0[0] = 150;
  second.counters.can1[5] = 1;

  const std::string before = WatchReport(first, std::nullopt, kNoConfig, false, "COM3");
  EXPECT_EQ(before.substr(0, before.find('\n', 17) + 1),
            "Read 1 at 0.00 s\nCAN0 TX count                  100            -             -\n");
  EXPECT_EQ(before.find("CAN0:"), std::string::npos) << "nothing to compare the first read with";
  const std::string after = WatchReport(second, first, kNoConfig, false, "COM3");
  EXPECT_NE(after.find("Read 2 at 0.50 s\nCAN0 TX count                  150          +50       "
                       "100.0/s\n"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("CAN1 RX Warning count            1           +2         4.0/s\n"),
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
  second.counters.can0[1] = 500;
  second.counters.can1[0] = 500;
  const std::string text = WatchReport(second, first, kNoConfig, false, "COM3");
  EXPECT_NE(text.find("CAN0 RX count                  500         +500       500.0/s\n"),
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

TEST(CounterWatchTest, JsonIsOneLinePerReadWithTheReadingOfEachChannel) {
  CounterRead first;
  CounterRead second;
  second.number = 2;
  second.seconds = 2.0;
  second.counters.can1[1] = 7;
  RepeaterConfig config = DefaultConfig();
  config.listen_can1 = 1;
  const std::string json = WatchReport(second, first, config, true, "COM3");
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
  const std::string first_json = WatchReport(first, std::nullopt, config, true, "COM3");
  EXPECT_NE(first_json.find("\"tx\": {\"value\": 0, \"change\": null, \"rate_per_s\": null}"),
            std::string::npos);
  EXPECT_NE(first_json.find("\"restarted\": null, \"channels\": null}"), std::string::npos)
      << first_json;
}

TEST(CounterWatchTest, ValuesAreUnsignedAsStatusShowsThem) {
  CounterRead read;
  read.counters.can0[0] = -1294967296;  // 3,000,000,000 as the wire's signed 32 bits
  EXPECT_NE(WatchReport(read, std::nullopt, kNoConfig, false, "COM3")
                .find("CAN0 TX count           3000000000"),
            std::string::npos);
  EXPECT_NE(WatchReport(read, std::nullopt, kNoConfig, true, "COM3")
                .find("\"tx\": {\"value\": 3000000000,"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvel::cli
