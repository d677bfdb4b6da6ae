// The table of every CAN bit rate (whole kbit/s, up to 1000) and sample point (whole %) that the
// repeater's 48 MHz controller can reach, with the codes that reach each pair.
//
// A program builds its table once at start-up (BuildBitRateTable), hands it to those that read it
// (BitRateCount and BitRateIndex) and releases it (FreeBitRateTable) when they are done: the
// window's application object owns one, the page one, and tarvelctl computes its own
// (ComputeBitRateTable).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "timing/bit_timing.h"

namespace tarvel {

// Rates lie strictly between these bounds; anything else is ignored on insert.
inline constexpr std::int32_t kMinBitRateKbpsExclusive = 0;
inline constexpr std::int32_t kMaxBitRateKbpsExclusive = 99'999'999;
// Sample points lie strictly between these bounds; anything else is ignored on insert.
inline constexpr std::int32_t kMinSamplePointPctExclusive = 0;
inline constexpr std::int32_t kMaxSamplePointPctExclusive = 9'999;
// Positions of BitRateTable::BitRateIndex. The build yields at most 1000 rates (1..1000 kbit/s); a
// table never takes more rate entries than this.
inline constexpr std::int32_t kBitRateIndexPositions = 1001;

// One reachable sample point of one rate, with the codes that reach it.
struct SamplePointEntry {
  std::int32_t sample_point_pct = 0;
  std::int32_t prescaler = 0;  // divider - 1
  std::int32_t seg_a = 0;
  std::int32_t seg_b = 0;
  std::int32_t seg_c = 0;

  friend bool operator==(const SamplePointEntry&, const SamplePointEntry&) = default;
};

// One reachable bit rate and its sample points, in strictly ascending order of sample point.
struct BitRateEntry {
  std::int32_t bit_rate_kbps = 0;
  std::vector<SamplePointEntry> sample_points;
};

// The timing that a rate entry and one of its sample-point entries stand for.
BitTiming ToBitTiming(const BitRateEntry& rate, const SamplePointEntry& sample_point);

// What the enumeration of all codes produced; all 0 for a table that no build made.
struct BitRateBuildStats {
  std::int32_t combinations_enumerated = 0;  // every (prescaler, seg_a, seg_b, seg_c)
  std::int32_t combinations_accepted = 0;    // within the controller's limits, <= 1000 kbit/s
  std::int32_t pairs_inserted = 0;           // accepted ones that made a new pair
  std::int32_t pairs_replaced = 0;           // accepted ones closer than the pair's holder
  std::int32_t pairs_kept = 0;               // accepted ones no closer than the pair's holder
};

// Outcome of one insert, for callers that care (AddBitTiming does not).
enum class AddOutcome {
  kInserted,             // a new (rate, sample point) pair
  kReplaced,             // the pair was present; the new codes reach the rate more closely
  kKept,                 // the pair was present; its codes are at least as close
  kRateRejected,         // rate out of bounds, or the table is full: nothing changed
  kSamplePointRejected,  // sample point out of bounds; a new rate entry was still created
};

// Rate entries in strictly ascending order of rate, each owning its sample points.
class BitRateTable {
 public:
  // Inserts the pair with these codes. For a pair already present, the codes whose real bit rate
  // (48 MHz / (quanta x divider)) lies closest to rate x 1000 bit/s win; on a tie the present ones
  // stay. Throws std::bad_alloc when memory runs out (the table is then unchanged or holds the
  // new rate entry with no sample points).
  AddOutcome Add(std::int32_t bit_rate_kbps, std::int32_t sample_point_pct, std::int32_t prescaler,
                 std::int32_t seg_a, std::int32_t seg_b, std::int32_t seg_c);

  // The start-up build: replaces the table with a freshly computed one, published whole so that
  // no reader ever sees a partial table. Nothing here throws: running out of memory ends the
  // program through the fatal handler below.
  void BuildBitRateTable();
  // Add, with running out of memory ending the program as in BuildBitRateTable.
  void AddBitTiming(std::int32_t bit_rate_kbps, std::int32_t sample_point_pct,
                    std::int32_t prescaler, std::int32_t seg_a, std::int32_t seg_b,
                    std::int32_t seg_c);
  // Releases the entries; BitRateCount is 0 afterwards.
  void FreeBitRateTable();

  // Number of rate entries; 0 before the build and after the release.
  std::int32_t BitRateCount() const { return static_cast<std::int32_t>(rates_.size()); }
  // Rate entry at a position 0..BitRateCount()-1 in ascending order of rate, or nullptr outside
  // it. Valid until the table is rebuilt or released.
  const BitRateEntry* BitRateIndex(std::int32_t position) const;
  std::span<const BitRateEntry> Rates() const { return rates_; }
  std::int32_t EntryCount() const;

  // What the build produced.
  const BitRateBuildStats& Stats() const { return stats_; }

 private:
  friend BitRateTable ComputeBitRateTable();

  std::vector<BitRateEntry> rates_;
  BitRateBuildStats stats_;
};

// Enumerates every prescaler code (0..255, outermost) and segment code (0..7 each), keeps the
// combinations the controller accepts at 1000 kbit/s or less, and returns the finished table,
// with for each pair the combination that reaches the rate most closely (the first in that order
// on a tie). Throws std::bad_alloc when memory runs out.
BitRateTable ComputeBitRateTable();

}  // namespace tarvel
