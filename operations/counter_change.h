// Two readings of the twelve counters compared, once for every front end: each counter's change
// (past the 32-bit wrap), whether the repeater restarted in between, the rates, and running totals
// that go on past the wrap and start again at a restart.
#pragma once

#include <array>
#include <cstdint>

#include "device/status_counters.h"

namespace tarvel {

// The six counters of a channel, in wire order.
enum class CounterKind { kTx, kRx, kError, kBusOff, kTxWarning, kRxWarning };
inline CounterKind KindOfCounter(int k) {
  return static_cast<CounterKind>(k % kCountersPerChannel);
}
// 0 for CAN0, 1 for CAN1.
inline int ChannelOfCounter(int k) {
  return k / kCountersPerChannel;
}
// Counter k of a channel: CounterIndex(1, CounterKind::kRx) is 7, "CAN1 RX count".
inline int CounterIndex(int channel, CounterKind kind) {
  return channel * kCountersPerChannel + static_cast<int>(kind);
}

// The most any counter can rise in a second, by a wide margin. At 1 Mbit/s the shortest frame
// (standard identifier, no data) is 44 bits, 47 with the interframe space: at most about 21,000
// frames a second. An error destroys a frame at its second bit at the earliest, and the error frame
// that follows takes at least 6 bits of flag, 8 of delimiter and 3 of intermission: about 19 bits
// an error, so back-to-back errors give at most about 50,000 error frames a second. Warnings and
// bus-off events follow errors, so they are rarer still. 100,000 lies above all of them with room
// to spare, and far below the billions a 32-bit counter drops by when it starts again from zero.
inline constexpr double kMostCountsPerSecond = 100'000;

struct CounterStep {
  std::uint32_t value = 0;  // as read now, unsigned
  // Since the reading before; after a restart, since the restart. 64 bits, so that chained
  // comparisons over a long run add up without a wrap of their own.
  std::uint64_t change = 0;
  bool wrapped = false;   // it passed 2^32 - 1 and went on from 0
  double rate_per_s = 0;  // change over the interval; 0 for an interval of no length
};

struct CounterComparison {
  double interval_s = 0;
  // The repeater restarted between the readings: every change counts from zero.
  bool restarted = false;
  std::array<CounterStep, kCounterCount> counters{};

  const CounterStep& at(int channel, CounterKind kind) const {
    return counters[static_cast<std::size_t>(CounterIndex(channel, kind))];
  }
};

// The change from `before` to `after`, read interval_s seconds apart, judged for the reading as a
// whole. A counter only counts up, so one that fell either wrapped past 2^32 or was reset by a
// restart. A wrap's change is the distance to 2^32 and on from 0; when any counter's wrapped
// change is more than kMostCountsPerSecond per second of the interval could bring, no wrap explains
// it: the repeater restarted, and every counter's change is its value now (counted from zero).
//
// What this cannot tell apart:
// - a restart of a counter that stood near 2^32 from a wrap: 4,294,967,290 read before and 5
//   after is an 11-count wrap either way, unless another counter gives the restart away;
// - a restart after which every counter climbed back above its old value before the next read:
//   that reads as an ordinary rise, smaller than what was counted;
// - anything over an interval longer than 2^32 / 100,000 s (about 11.9 hours): the bound then
//   lies above 2^32, so every fall reads as a wrap, and a counter may have wrapped more than once.
// An interval of zero or less allows no rise: any fall is then a restart.
CounterComparison CompareCounters(const StatusCounters& before, const StatusCounters& after,
                                  double interval_s);

// Two comparisons one after the other (before -> middle, middle -> after) as one: the changes
// add up (a restart in either still leaves both parts' counts, the later counted from zero), a
// restart or wrap in either counts, the intervals add up. Rates are over the whole.
CounterComparison Chain(const CounterComparison& first, const CounterComparison& second);

// Running totals of every counter, going on past the 32-bit wrap. The first reading starts them
// at the values read; each later one adds its changes; a restart starts them again at the values
// read, which a monitoring system takes as a counter reset.
class CounterTotals {
 public:
  void Start(const StatusCounters& reading);
  void Add(const CounterComparison& comparison);

  std::uint64_t total(int k) const { return totals_[static_cast<std::size_t>(k)]; }
  // How many restarts were seen since Start.
  int restarts() const { return restarts_; }

 private:
  std::array<std::uint64_t, kCounterCount> totals_{};
  int restarts_ = 0;
};

}  // namespace tarvel
