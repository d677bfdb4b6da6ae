/*
 * Keeps bit rates and their sample points in nested sorted vectors, found by binary search. Add
 * makes a new pair, or lets two sets of codes for one pair compete on their distance from the
 * nominal rate. BuildBitRateTable and AddBitTiming wrap the throwing work and turn a failed
 * allocation into a message and an abort.
 */
#include "timing/bit_rate_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "timing/rate_distance.h"

namespace tarvel {

BitTiming ToBitTiming(const BitRateEntry& rate, const SamplePointEntry& sample_point) {
  return BitTiming{rate.bit_rate_kbps,     sample_point.sample_point_pct,
                   sample_point.prescaler, sample_point.seg_a,
                   sample_point.seg_b,     sample_point.seg_c};
}

AddOutcome BitRateTable::Add(std::int32_t bit_rate_kbps, std::int32_t sample_point_pct,
                             std::int32_t prescaler, std::int32_t seg_a, std::int32_t seg_b,
                             std::int32_t seg_c) {
  if (bit_rate_kbps <= kMinBitRateKbpsExclusive || bit_rate_kbps >= kMaxBitRateKbpsExclusive) {
    return AddOutcome::kRateRejected;
  }
  // The first entry not below the rate is both the lookup result and the place to insert. With 125
  // and 500 held, 250 lands on 500 and goes in before it, which keeps the order the search relies
  // on.
  auto rate = std::lower_bound(
      rates_.begin(), rates_.end(), bit_rate_kbps,
      [](const BitRateEntry& entry, std::int32_t kbps) { return entry.bit_rate_kbps < kbps; });
  if (rate == rates_.end() || rate->bit_rate_kbps != bit_rate_kbps) {
    // Only a new rate meets this limit; a full table still takes sample points for rates it holds.
    if (BitRateCount() >= kBitRateIndexPositions) {
      return AddOutcome::kRateRejected;
    }
    // Inserting can move the entries, so the iterator must be taken anew before it is used below.
    rate = rates_.insert(rate, BitRateEntry{bit_rate_kbps, {}});
  }
  // A rejected sample point still leaves the new rate entry in place, with no sample points.
  if (sample_point_pct <= kMinSamplePointPctExclusive ||
      sample_point_pct >= kMaxSamplePointPctExclusive) {
    return AddOutcome::kSamplePointRejected;
  }
  auto& points = rate->sample_points;
  auto point = std::lower_bound(
      points.begin(), points.end(), sample_point_pct,
      [](const SamplePointEntry& entry, std::int32_t pct) { return entry.sample_point_pct < pct; });
  const SamplePointEntry entry{sample_point_pct, prescaler, seg_a, seg_b, seg_c};
  if (point != points.end() && point->sample_point_pct == sample_point_pct) {
    const RateDistance offered = DistanceFromNominal(bit_rate_kbps, prescaler, seg_a, seg_b, seg_c);
    const RateDistance held = DistanceFromNominal(bit_rate_kbps, point->prescaler, point->seg_a,
                                                  point->seg_b, point->seg_c);
    // At 83 kbit/s and 88 %, 18 quanta with divider 32 give about 83.33 and 17 with divider 34
    // about 83.05, so the second replaces the first. Offering the same codes twice returns kKept.
    if (offered.CloserThan(held)) {
      *point = entry;
      return AddOutcome::kReplaced;
    }
    return AddOutcome::kKept;
  }
  points.insert(point, entry);
  return AddOutcome::kInserted;
}

const BitRateEntry* BitRateTable::BitRateIndex(std::int32_t position) const {
  if (position < 0 || position >= BitRateCount()) {
    return nullptr;
  }
  // Points into rates_, so an Add that creates a rate can invalidate it too.
  return &rates_[static_cast<std::size_t>(position)];
}

std::int32_t BitRateTable::EntryCount() const {
  std::size_t entries = 0;
  for (const BitRateEntry& rate : rates_) {
    entries += rate.sample_points.size();
  }
  return static_cast<std::int32_t>(entries);
}

namespace {

// A fixed array, so reporting the failure builds no string when memory is already short.
constexpr char kOutOfMemoryMessage[] = "Out of memory while building the bit-rate table";

// Memory for BuildBitRateTable or AddBitTiming could not be had: the line on stderr, and the end.
[[noreturn]] void OutOfMemory() {
  std::fprintf(stderr, "%s\n", kOutOfMemoryMessage);
  std::abort();
}

}  // namespace

void BitRateTable::BuildBitRateTable() {
  try {
    BitRateTable fresh = ComputeBitRateTable();
    *this = std::move(fresh);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

void BitRateTable::AddBitTiming(std::int32_t bit_rate_kbps, std::int32_t sample_point_pct,
                                std::int32_t prescaler, std::int32_t seg_a, std::int32_t seg_b,
                                std::int32_t seg_c) {
  try {
    Add(bit_rate_kbps, sample_point_pct, prescaler, seg_a, seg_b, seg_c);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  }
}

// Assigning an empty table also resets the build statistics, and a repeated call changes nothing.
void BitRateTable::FreeBitRateTable() {
  *this = BitRateTable{};
}

}  // namespace tarvel
