#include "operations/counter_change.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {
namespace {

constexpr std::uint32_t kTop = 0xFFFFFFFFU;  // the largest count, 2^32 - 1

// The twelve counters from unsigned values, as the wire carries them.
StatusCounters Reading(const std::vector<std::uint32_t>& values) {
  StatusCounters counters;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const auto value = static_cast<std::int32_t>(values[k]);
    if (k < kCountersPerChannel) {
      counters.can0[k] = value;
    } else {
      counters.can1[k - kCountersPerChannel] = value;
    }
  }
  return counters;
}

struct CompareCase {
  std::string name;
  std::vector<std::uint32_t> before;
  std::vector<std::uint32_t> after;
  double interval_s;
  bool restarted;
  // Per counter, in order: change, wrapped; counters not listed change by 0.
  std::vector<std::uint64_t> changes;
  std::vector<bool> wrapped;
};

class CompareCountersTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareCountersTest, ChangeWrapAndRestart) {
  const CompareCase& c = GetParam();
  const CounterComparison comparison =
      CompareCounters(Reading(c.before), Reading(c.after), c.interval_s);
  EXPECT_EQ(comparison.restarted, c.restarted);
  EXPECT_EQ(comparison.interval_s, c.interval_s);
  for (std::size_t k = 0; k < kCounterCount; ++k) {
    const CounterStep& step = comparison.counters[k];
    SCOPED_TRACE("counter " + std::to_string(k));
    EXPECT_EQ(step.value, k < c.after.size() ? c.after[k] : 0U);
    EXPECT_EQ(step.change, k < c.changes.size() ? c.changes[k] : 0U);
    EXPECT_EQ(step.wrapped, k < c.wrapped.size() && c.wrapped[k]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareCountersTest,
    ::testing::Values(
        CompareCase{"Rise", {5, 7}, {9, 7}, 1.0, false, {4, 0}, {}},
        CompareCase{"PastTheSignedLimitIsARiseNotAWrap",
                    {0x7FFFFFFFU},
                    {0x80000001U},
                    1.0,
                    false,
                    {2},
                    {false}},
        CompareCase{
            "WrapCountsOnFromZero", {kTop - 1, 10}, {3, 20}, 1.0, false, {5, 10}, {true, false}},
        // A fall whose wrapped change is 99,999 in 1 s is a wrap; 100,001 is not.
        CompareCase{
            "WrapJustWithinTheBound", {kTop - 49'999}, {49'999}, 1.0, false, {99'999}, {true}},
        CompareCase{"FallJustBeyondTheBoundIsARestart",
                    {kTop - 49'999, 800},
                    {50'001, 2},
                    1.0,
                    true,
                    {50'001, 2},
                    {}},
        // The bound grows with the interval: the same fall over 2 s is a wrap.
        CompareCase{"TheBoundScalesWithTheInterval",
                    {kTop - 49'999},
                    {50'001},
                    2.0,
                    false,
                    {100'001},
                    {true}},
        // One counter's fall gives the restart away, and every counter then counts from zero,
        // also the one whose fall alone would have passed for a wrap and the ones that rose.
        CompareCase{"RestartJudgedForTheWholeReading",
                    {kTop - 4, 1'000'000, 10, 0, 0, 0, 0, 3},
                    {2, 3, 12, 0, 0, 0, 0, 9},
                    1.0,
                    true,
                    {2, 3, 12, 0, 0, 0, 0, 9},
                    {}},
        CompareCase{"NoIntervalAllowsNoWrap", {10}, {9}, 0.0, true, {9}, {}},
        // Beyond 2^32 / 100,000 s (about 11.9 h) every fall reads as a wrap, restarts too.
        CompareCase{"LongIntervalTakesAnyFallForAWrap",
                    {1000},
                    {3},
                    12 * 3600.0,
                    false,
                    {kTop - 996},
                    {true}}),
    [](const auto& test) { return test.param.name; });

TEST(CompareCounters, RatesAreChangesOverTheInterval) {
  const CounterComparison comparison =
      CompareCounters(Reading({100, kTop}), Reading({350, 4}), 0.5);
  EXPECT_DOUBLE_EQ(comparison.counters[0].rate_per_s, 500.0);
  EXPECT_DOUBLE_EQ(comparison.counters[1].rate_per_s, 10.0);  // 5 across the wrap
  EXPECT_DOUBLE_EQ(comparison.counters[2].rate_per_s, 0.0);
  EXPECT_DOUBLE_EQ(CompareCounters(Reading({1}), Reading({9}), 0.0).counters[0].rate_per_s, 0.0);
  EXPECT_EQ(comparison.at(0, CounterKind::kRx).change, 5U);
  EXPECT_EQ(&comparison.at(1, CounterKind::kBusOff), &comparison.counters[9]);
}

TEST(Chain, ChangesAndIntervalsAddUpAcrossAWrapAndARestart) {
  const CounterComparison wrap = CompareCounters(Reading({kTop - 2, 50}), Reading({7, 60}), 1.0);
  const CounterComparison restart = CompareCounters(Reading({7, 60}), Reading({4, 1}), 2.0);
  ASSERT_TRUE(restart.restarted);
  const CounterComparison both = Chain(wrap, restart);
  EXPECT_DOUBLE_EQ(both.interval_s, 3.0);
  EXPECT_TRUE(both.restarted);
  EXPECT_TRUE(both.counters[0].wrapped);
  EXPECT_EQ(both.counters[0].value, 4U);
  EXPECT_EQ(both.counters[0].change, 10U + 4U);  // 10 before the restart, 4 since it
  EXPECT_EQ(both.counters[1].change, 10U + 1U);
  EXPECT_NEAR(both.counters[0].rate_per_s, 14.0 / 3.0, 1e-12);
  EXPECT_FALSE(Chain(wrap, wrap).restarted);
}

TEST(CounterTotals, GoOnPastTheWrapAndStartAgainAtARestart) {
  CounterTotals totals;
  const StatusCounters first = Reading({kTop - 9, 5});
  const StatusCounters second = Reading({20, 8});
  const StatusCounters third = Reading({30, 9});
  const StatusCounters after_restart = Reading({2, 1});
  totals.Start(first);
  EXPECT_EQ(totals.total(0), kTop - 9);
  totals.Add(CompareCounters(first, second, 1.0));
  EXPECT_EQ(totals.total(0), 0x100000000ULL + 20);  // past 2^32, not back at 20
  EXPECT_EQ(totals.total(1), 8U);
  totals.Add(CompareCounters(second, third, 1.0));
  EXPECT_EQ(totals.total(0), 0x100000000ULL + 30);
  EXPECT_EQ(totals.restarts(), 0);
  totals.Add(CompareCounters(third, after_restart, 1.0));
  EXPECT_EQ(totals.total(0), 2U);  // a reset, which a monitoring system expects to see
  EXPECT_EQ(totals.total(1), 1U);
  EXPECT_EQ(totals.restarts(), 1);
}

}  // namespace
}  // namespace tarvel
