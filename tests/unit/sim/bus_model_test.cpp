#include "sim/model/bus_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

using namespace std::chrono_literals;

const SimTime kStart = SimTime{} + 1000s;
constexpr std::int32_t kNearTop = -800;  // 2^32 - 800 as the repeater's signed register

BusCommand Command(std::string_view text) {
  const auto command = ParseBusCommand(SplitWords(text));
  EXPECT_TRUE(command.ok()) << text << ": " << command.error();
  return command ? *command : BusCommand{};
}

BusModel Running(const std::vector<std::string_view>& commands, const CounterValues& start = {}) {
  BusModel bus;
  bus.Start(start, kStart);
  for (const std::string_view text : commands) {
    bus.Apply(Command(text), kStart);
  }
  return bus;
}

// The counters ten seconds into each scenario, worked out by hand from what each bus does: the
// repeater forwards what one channel receives onto the other; a frame nobody takes fails 32
// times in the first 16 ms of every 100 ms cycle, with a transmit warning at the 12th failure
// and bus-off at the 32nd; other-rate turns every frame of the others into an error and warns of
// receive errors once 96 have come since the controller started; noise hits one frame in 50.
TEST(BusModelTest, EachScenarioMovesTheCountersAsItsBusWould) {
  struct Case {
    std::vector<std::string_view> commands;
    std::chrono::nanoseconds after;
    CounterValues expected;  // CAN0 TX, RX, Error, Bus-off, TX Warning, RX Warning, then CAN1's
  };
  const Case cases[] = {
      {{}, 10s, {}},
      {{"quiet"}, 10s, {}},
      {{"can0 traffic 800"}, 10s, {0, 8000, 0, 0, 0, 0, 8000, 0, 0, 0, 0, 0}},
      {{"can0 traffic 800", "can1 traffic 300"},
       10s,
       {3000, 8000, 0, 0, 0, 0, 8000, 3000, 0, 0, 0, 0}},
      {{"traffic 1"}, 999ms, {}},  // not one whole frame yet
      {{"can0 traffic 500", "can1 alone"}, 10s, {0, 5000, 0, 0, 0, 0, 0, 0, 3200, 100, 100, 0}},
      // 8 ms into a cycle: 16 failures, past the warning, short of bus-off.
      {{"can0 traffic 500", "can1 alone"},
       10s + 8ms,
       {0, 5004, 0, 0, 0, 0, 0, 0, 3216, 100, 101, 0}},
      {{"can0 traffic 500", "can1 alone"},
       10s + 16ms,
       {0, 5008, 0, 0, 0, 0, 0, 0, 3232, 101, 101, 0}},
      // Alone with nothing to forward: a node alone that sends nothing sees nothing.
      {{"can1 alone"}, 10s, {}},
      {{"can1 other-rate 200"}, 10s, {0, 0, 0, 0, 0, 0, 0, 0, 2000, 0, 0, 1}},
      {{"can1 other-rate 200"}, 480ms - 1ns, {0, 0, 0, 0, 0, 0, 0, 0, 95, 0, 0, 0}},
      {{"can0 traffic 500", "can1 other-rate 1000"},
       10s,
       {0, 5000, 0, 0, 0, 0, 0, 0, 13200, 100, 100, 100}},
      {{"noise 500"}, 10s, {5000, 5000, 200, 0, 0, 0, 5000, 5000, 200, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string_view text : c.commands) {
      name += std::string(text) + "; ";
    }
    EXPECT_EQ(Running(c.commands).At(kStart + c.after), c.expected) << name;
  }
}

TEST(BusModelTest, AListeningChannelSendsNothingOfWhatTheOtherReceives) {
  BusModel bus = Running({"can0 traffic 500", "can1 alone"});
  bus.SetListening(false, true, kStart + 2s);
  const CounterValues at_change = bus.At(kStart + 2s);
  EXPECT_EQ(bus.At(kStart + 10s)[8], at_change[8]) << "CAN1's errors stop";
  EXPECT_EQ(bus.At(kStart + 10s)[1], 5000) << "CAN0 goes on receiving";
  bus.SetListening(false, false, kStart + 10s);
  EXPECT_GT(bus.At(kStart + 11s)[8], at_change[8]);
}

TEST(BusModelTest, AChangeGoesOnFromTheValuesReachedAndCountersWrapPast32Bits) {
  CounterValues start{};
  start[1] = static_cast<std::int32_t>(0xFFFFFF00U);  // 256 below 2^32
  BusModel bus = Running({"can0 traffic 100"}, start);
  EXPECT_EQ(bus.At(kStart + 2s)[1], -56);
  EXPECT_EQ(bus.At(kStart + 3s)[1], 44) << "past 2^32 - 1 on from 0";
  bus.Apply(Command("can0 traffic 200"), kStart + 3s);
  EXPECT_EQ(bus.At(kStart + 5s)[1], 444);
  bus.SetCounters({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, kStart + 5s);
  EXPECT_EQ(bus.At(kStart + 6s)[1], 207);
  EXPECT_EQ(bus.At(kStart + 6s)[2], 7);
  EXPECT_EQ(bus.At(kStart + 6s), bus.At(kStart + 6s)) << "the same time, the same counters";
}

TEST(BusModelTest, NearWrapPutsEveryMovingCounterThatManySecondsBelowTheWrap) {
  CounterValues start{};
  start[2] = 7;
  BusModel bus = Running({"traffic 800", "near-wrap 5"}, start);
  const CounterValues soon = bus.At(kStart + 4s);
  for (const int k : {0, 1, 6, 7}) {
    EXPECT_EQ(soon[static_cast<std::size_t>(k)], kNearTop) << k;
    EXPECT_EQ(bus.At(kStart + 5s)[static_cast<std::size_t>(k)], 0) << k;
  }
  EXPECT_EQ(soon[2], 7) << "a counter that does not move stays";
  EXPECT_EQ(soon[8], 0);
}

TEST(BusModelTest, ARestartStartsTheCountersFromZeroNowOnceOrEveryPeriod) {
  CounterValues start{};
  start[1] = 1000;
  BusModel now = Running({"can0 traffic 100"}, start);
  EXPECT_EQ(now.At(kStart + 10s)[1], 2000);
  now.Apply(Command("restart"), kStart + 10s);
  EXPECT_EQ(now.At(kStart + 10s)[1], 0);
  EXPECT_EQ(now.At(kStart + 12s)[6], 200);

  BusModel every = Running({"can0 traffic 100", "restart every 10"}, start);
  EXPECT_EQ(every.At(kStart + 9s)[1], 1900);
  EXPECT_EQ(every.At(kStart + 25s)[1], 500);
  EXPECT_EQ(every.Describe(kStart + 25s), "can0 traffic 100; can1 quiet; restart every 10");

  BusModel once = Running({"can0 traffic 100", "restart in 10"}, start);
  EXPECT_EQ(once.Describe(kStart + 5s), "can0 traffic 100; can1 quiet; restart in 10");
  EXPECT_EQ(once.At(kStart + 25s)[1], 1500);
  EXPECT_EQ(once.Describe(kStart + 25s), "can0 traffic 100; can1 quiet") << "it came";
  once.Apply(Command("can0 traffic 10"), kStart + 25s);
  EXPECT_EQ(once.At(kStart + 35s)[1], 1600) << "no second restart";

  BusModel off = Running({"can0 traffic 100", "restart every 10"}, start);
  off.Apply(Command("restart off"), kStart + 5s);
  EXPECT_EQ(off.At(kStart + 25s)[1], 3500);
  EXPECT_EQ(off.Describe(kStart + 25s), "can0 traffic 100; can1 quiet");
  EXPECT_EQ(Running({"noise 40"}).Describe(kStart), "noise 40");
}

}  // namespace
}  // namespace tarvel::sim
