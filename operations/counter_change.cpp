/*
 * Turns two counter readings into changes and rates, joins such comparisons, and keeps 64-bit
 * running totals. CompareCounters works out the wrapped changes of all the counters first,
 * replaces them if one of them betrays a restart, and sets the rates last, because they depend on
 * the final changes. CounterTotals takes a reading through Start and then comparisons through Add,
 * each of which builds on the totals already held.
 */
#include "operations/counter_change.h"

#include "operations/counter_value.h"

namespace tarvel {

namespace {

double RateOf(std::uint64_t change, double interval_s) {
  return interval_s > 0 ? static_cast<double>(change) / interval_s : 0.0;
}

void SetRates(CounterComparison& comparison) {
  for (CounterStep& step : comparison.counters) {
    step.rate_per_s = RateOf(step.change, comparison.interval_s);
  }
}

}  // namespace

CounterComparison CompareCounters(const StatusCounters& before, const StatusCounters& after,
                                  double interval_s) {
  CounterComparison comparison;
  comparison.interval_s = interval_s;
  // Over 10 s this allows 1,000,000 counts. A fall from 4,294,967,290 to 5 gives a change of 11, a
  // wrap; a fall from 5,000 to 20 gives 4,294,962,316, a restart.
  const double most = interval_s > 0 ? kMostCountsPerSecond * interval_s : 0.0;
  for (int k = 0; k < kCounterCount; ++k) {
    const std::uint32_t was = CounterValue(before, k);
    const std::uint32_t is = CounterValue(after, k);
    CounterStep& step = comparison.counters[static_cast<std::size_t>(k)];
    step.value = is;
    // Unsigned arithmetic is modulo 2^32: a counter that fell gets its wrapped change.
    step.change = static_cast<std::uint32_t>(is - was);
    step.wrapped = is < was;
    if (step.wrapped && static_cast<double>(step.change) > most) {
      comparison.restarted = true;
    }
  }
  // Needs a second pass: counters before the one that gave the restart away, and those that rose,
  // still hold a difference.
  if (comparison.restarted) {
    for (CounterStep& step : comparison.counters) {
      step.change = step.value;
      step.wrapped = false;
    }
  }
  SetRates(comparison);
  return comparison;
}

CounterComparison Chain(const CounterComparison& first, const CounterComparison& second) {
  CounterComparison chained;
  chained.interval_s = first.interval_s + second.interval_s;
  chained.restarted = first.restarted || second.restarted;
  for (std::size_t k = 0; k < chained.counters.size(); ++k) {
    CounterStep& step = chained.counters[k];
    step.value = second.counters[k].value;
    // A restart in either part still leaves both parts' counts: what came before it was seen,
    // and what came after it is counted from zero.
    step.change = first.counters[k].change + second.counters[k].change;
    step.wrapped = first.counters[k].wrapped || second.counters[k].wrapped;
  }
  // 100 counts in 1 s and 100 in 9 s give 20 per second, not the mean of the two rates.
  SetRates(chained);
  return chained;
}

void CounterTotals::Start(const StatusCounters& reading) {
  for (int k = 0; k < kCounterCount; ++k) {
    totals_[static_cast<std::size_t>(k)] = CounterValue(reading, k);
  }
  restarts_ = 0;
}

void CounterTotals::Add(const CounterComparison& comparison) {
  if (comparison.restarted) {
    ++restarts_;
  }
  for (std::size_t k = 0; k < totals_.size(); ++k) {
    const CounterStep& step = comparison.counters[k];
    totals_[k] = comparison.restarted ? step.value : totals_[k] + step.change;
  }
}

}  // namespace tarvel
