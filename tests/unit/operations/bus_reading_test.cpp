/*
 * Checks how a set of counter changes over an interval turns into a verdict, a description and
 * likely causes for each CAN channel. Comparisons are built by hand from six changes per channel
 * and passed to ReadBus, with or without a repeater configuration. The table puts CAN1 under test
 * while CAN0 stays quiet, so the reading as a whole is in trouble exactly when CAN1 is. Separate
 * tests cover the restart line, a reading without a configuration, which counters mean trouble,
 * and the rounding of rates.
 */
#include "operations/bus_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {
namespace {

// One channel's changes over an interval: tx, rx, errors, bus-off, tx warnings, rx warnings.
using Changes = std::array<std::uint64_t, kCountersPerChannel>;

// The counters lie in one row, CAN0's six and then CAN1's six. Counter 8 is therefore not below 6
// and comes from can1 at 8 % 6 = 2, the errors.
CounterComparison Comparison(const Changes& can0, const Changes& can1, double interval_s) {
  CounterComparison comparison;
  comparison.interval_s = interval_s;
  for (int k = 0; k < kCounterCount; ++k) {
    const Changes& changes = k < kCountersPerChannel ? can0 : can1;
    CounterStep& step = comparison.counters[static_cast<std::size_t>(k)];
    step.change = changes[static_cast<std::size_t>(k % kCountersPerChannel)];
    // The end value equals the change, as if each counter had started from zero. The cast narrows
    // to 32 bits, so the changes given here have to fit.
    step.value = static_cast<std::uint32_t>(step.change);
  }
  return comparison;
}

// Slots at 250 and 500 kbit/s, CAN1 listening when asked.
RepeaterConfig Config(bool listen_can1) {
  // Only the slot at index 2 leaves the defaults, which gives the bus two different slot rates to
  // name in the bit rate cause.
  RepeaterConfig config = DefaultConfig();
  config.slots[2] = TimingFromCodes(7, 3, 3, 2);  // 500 kbit/s
  config.listen_can1 = listen_can1 ? 1 : 0;
  return config;
}

// One row of the table: what CAN1 counted, whether it listens, and what the reading must say of
// it.
struct VerdictCase {
  std::string name;
  Changes can1;  // the channel under test; CAN0 stays quiet
  bool listening;
  ChannelVerdict verdict;
  std::string what;
  // The likeliest cause (empty: none given), and a phrase the whole line must hold.
  std::string first_cause;
  std::string in_text;
};

class ChannelVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ChannelVerdictTest, CountersThatMovedNameTheLikelyCause) {
  const VerdictCase& c = GetParam();
  // Ten seconds make every rate a tenth of its change: 8120 frames received read as 812 frames/s,
  // and 481 errors as 48.1/s.
  const BusReading reading = ReadBus(Comparison({}, c.can1, 10.0), Config(c.listening));
  const ChannelReading& can1 = reading.channels[1];
  EXPECT_EQ(can1.channel, 1);
  EXPECT_EQ(can1.verdict, c.verdict);
  EXPECT_EQ(can1.what, c.what);
  // The front of an empty list must not be read, so a reading without causes is compared as an
  // empty string.
  EXPECT_EQ(can1.likely.empty() ? std::string() : can1.likely.front(), c.first_cause);
  // An empty phrase is found in every text, so cases that leave in_text empty check nothing here.
  EXPECT_NE(can1.Text().find(c.in_text), std::string::npos) << can1.Text();
  // CAN0 has no changes and so cannot add trouble; the overall answer must follow CAN1 alone.
  EXPECT_EQ(reading.trouble(), c.verdict == ChannelVerdict::kTrouble);
  // The field is optional, and an empty optional equals neither true nor false, so this also
  // requires that the configuration's answer was filled in.
  EXPECT_EQ(can1.listening, c.listening);
}

// The expected texts fix the wording as well as the verdict. A count of one takes the singular, as
// in "1 bus-off event". A channel that does not listen reports "nothing sent" when it sent no
// frames while errors were counted, but a listening channel leaves its sending out. Receive
// warnings alone are enough for trouble, even with frames flowing both ways and no errors counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelVerdictTest,
    ::testing::Values(
        VerdictCase{"Quiet",
                    {},
                    false,
                    ChannelVerdict::kQuiet,
                    "no frames and no errors",
                    "nothing sends on this bus",
                    "CAN1: quiet: no frames and no errors; likely"},
        VerdictCase{"Traffic",
                    {8100, 8120, 0, 0, 0, 0},
                    false,
                    ChannelVerdict::kHealthy,
                    "812 frames/s received, 810/s sent, no errors",
                    "",
                    "CAN1: healthy: 812"},
        // Errors and receive warnings while nothing decodes: others send at another rate. The
        // slots' rates are named so the reader can check them against the bus.
        VerdictCase{"OtherBitRate",
                    {0, 0, 481, 0, 0, 3},
                    false,
                    ChannelVerdict::kTrouble,
                    "481 errors (48.1/s), 3 receive warnings, nothing received, nothing sent",
                    "a bit rate other than the bus's (the slots hold 250 and 500 kbit/s)",
                    "; likely a bit rate other than the bus's (the slots hold 250 and 500 kbit/s), "
                    "or wiring"},
        // Only its own frames fail, nobody else is heard, and it goes bus-off.
        VerdictCase{"AloneOnTheBus",
                    {0, 0, 1600, 5, 5, 0},
                    false,
                    ChannelVerdict::kTrouble,
                    "1600 errors (160/s), 5 bus-off events, 5 transmit warnings, nothing "
                    "received, nothing sent",
                    "alone on the bus: no other node acknowledges its frames",
                    "or shorted lines"},
        VerdictCase{"AloneBeforeBusOff",
                    {0, 0, 40, 0, 1, 0},
                    false,
                    ChannelVerdict::kTrouble,
                    "40 errors (4.0/s), 1 transmit warning, nothing received, nothing sent",
                    "alone on the bus: no other node acknowledges its frames",
                    "or a bit rate other than the bus's"},
        // Bus-off while the bus's frames come through: its own sending fails.
        VerdictCase{"BusOffWhileReceiving",
                    {100, 2000, 60, 1, 1, 0},
                    false,
                    ChannelVerdict::kTrouble,
                    "200 frames/s received, 10.0/s sent, 60 errors (6.0/s), 1 bus-off event, 1 "
                    "transmit warning",
                    "a fault in this channel's transmitter or its connection to the bus",
                    ""},
        VerdictCase{"Noise",
                    {5000, 5000, 12, 0, 0, 0},
                    false,
                    ChannelVerdict::kTrouble,
                    "500 frames/s received, 500/s sent, 12 errors (1.2/s)",
                    "noise on the bus",
                    "or a missing or extra termination"},
        // A listening channel acknowledges nothing: a lone sender repeats every frame.
        VerdictCase{"ListeningAndUnacknowledged",
                    {0, 300, 300, 0, 0, 0},
                    true,
                    ChannelVerdict::kTrouble,
                    "30.0 frames/s received, 300 errors (30.0/s)",
                    "no node acknowledges: this channel listens, and its bus has no other receiver",
                    "; it listens: it sends and acknowledges nothing"},
        VerdictCase{"ListeningHealthy",
                    {0, 700, 0, 0, 0, 0},
                    true,
                    ChannelVerdict::kHealthy,
                    "70.0 frames/s received, no errors",
                    "",
                    "CAN1: healthy: 70.0 frames/s received, no errors; it listens"},
        VerdictCase{"ListeningAtAnotherRate",
                    {0, 0, 90, 0, 0, 2},
                    true,
                    ChannelVerdict::kTrouble,
                    "90 errors (9.0/s), 2 receive warnings, nothing received",
                    "a bit rate other than the bus's (the slots hold 250 and 500 kbit/s)",
                    ""},
        VerdictCase{"WarningsWithoutErrorFrames",
                    {900, 900, 0, 0, 0, 1},
                    false,
                    ChannelVerdict::kTrouble,
                    "90.0 frames/s received, 90.0/s sent, 1 receive warning",
                    "errors now and then: noise or a loose connection",
                    ""},
        VerdictCase{"SlowRates",
                    {0, 3, 0, 0, 0, 0},
                    false,
                    ChannelVerdict::kHealthy,
                    "0.30 frames/s received, no errors",
                    "",
                    ""}),
    [](const auto& test) { return test.param.name; });

TEST(ReadBus, ReadsBothChannelsAndTheRestart) {
  // With an interval of one second the changes are the rates, so ten frames read as 10.0 frames/s.
  CounterComparison comparison = Comparison({10, 10, 0, 0, 0, 0}, {0, 0, 5, 0, 0, 1}, 1.0);
  comparison.restarted = true;
  const BusReading reading = ReadBus(comparison, Config(false));
  EXPECT_TRUE(reading.restarted);
  EXPECT_TRUE(reading.trouble());
  EXPECT_EQ(reading.channels[0].verdict, ChannelVerdict::kHealthy);
  const std::vector<std::string> lines = reading.Lines();
  // The size is asserted first because the lines are indexed below. The restart line comes before
  // the two channel lines.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], kRestartedText);
  EXPECT_EQ(lines[1], "CAN0: healthy: 10.0 frames/s received, 10.0/s sent, no errors");
  // Twelve characters reach just far enough to tell the verdict; the rest of the line belongs to
  // the table above.
  EXPECT_EQ(lines[2].substr(0, 12), "CAN1: troubl");
  // A comparison not marked as restarted must not produce the flag.
  EXPECT_FALSE(ReadBus(Comparison({}, {}, 1.0)).restarted);
}

TEST(ReadBus, WithoutTheConfigurationNoListenOrSlotWords) {
  // Same changes as CAN1 has in the previous test, but no configuration, so nothing is known of
  // the slots or the listen modes.
  const BusReading reading = ReadBus(Comparison({}, {0, 0, 5, 0, 0, 1}, 1.0));
  const ChannelReading& can1 = reading.channels[1];
  // Unknown is kept apart from "does not listen": the field stays empty instead of false.
  EXPECT_EQ(can1.listening, std::nullopt);
  ASSERT_FALSE(can1.likely.empty());
  // The cause stands without the slot rates in parentheses, since there are no slots to take them
  // from.
  EXPECT_EQ(can1.likely.front(), "a bit rate other than the bus's");
  EXPECT_TRUE(can1.note.empty());
}

TEST(ReadBus, TroubleCountersAreErrorsBusOffAndWarnings) {
  // In the order of Changes: the two frame counters are no trouble, the other four are. The
  // remainder below applies the same six answers to both channels.
  const std::vector<bool> expected = {false, false, true, true, true, true};
  for (int k = 0; k < kCounterCount; ++k) {
    EXPECT_EQ(IsTroubleCounter(k), expected[static_cast<std::size_t>(k % kCountersPerChannel)])
        << k;
  }
  // Counter 0 is CAN0's sent frames and rose by 9, counter 8 is CAN1's errors and stayed at 0, and
  // counter 11 is CAN1's receive warnings and rose by 1. Both the kind of counter and a change are
  // needed.
  const CounterComparison comparison = Comparison({9, 9, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, 1.0);
  EXPECT_FALSE(RoseInTrouble(comparison, 0));  // frames are no trouble
  EXPECT_FALSE(RoseInTrouble(comparison, 8));  // an error counter that stayed still
  EXPECT_TRUE(RoseInTrouble(comparison, 11));
}

TEST(RateText, DigitsFollowTheRateAsRounded) {
  // The number of decimals depends on the rounded figure. 0.999 rounds to 1 and so gets one
  // decimal, "1.0", and 99.97 would become 100.0 and so gets none, while 99.94 stays below 100 as
  // "99.9". Zero is written without decimals.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},        {0.05, "0.05"}, {0.999, "1.0"}, {4.8, "4.8"},
      {99.94, "99.9"}, {99.97, "100"}, {812.4, "812"},
  };
  for (const auto& [per_s, text] : cases) {
    EXPECT_EQ(RateText(per_s), text) << per_s;
  }
}

}  // namespace
}  // namespace tarvel
