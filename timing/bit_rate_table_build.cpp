#include <array>
#include <cstddef>
#include <vector>

#include "timing/bit_rate_table.h"
#include "timing/rate_distance.h"

namespace tarvel {

namespace {

constexpr BitTimingLimits kLimits = kControllerLimits;
// The loops below run over every code from 0 up; the packing holds a byte and three nibbles.
static_assert(kLimits.prescaler_code_min == 0 && kLimits.seg_code_min == 0);
static_assert(kLimits.prescaler_code_max <= 0xFF && kLimits.seg_code_max <= 0xF);
constexpr std::int32_t kPrescalerCodes = kLimits.prescaler_code_max + 1;
constexpr std::int32_t kSegmentCodes = kLimits.seg_code_max + 1;
constexpr std::int32_t kMaxQuanta =
    QuantaPerBit(kLimits.seg_code_max, kLimits.seg_code_max, kLimits.seg_code_max);
// The table's rate ceiling: faster rates exist but are no CAN rates.
constexpr std::int32_t kMaxBuildKbps = 1000;
// A sample point lies strictly inside the bit, so below 100 %.
constexpr std::int32_t kSamplePointSlots = 100;

// Upper bounds that the code ranges already keep, so the filters below leave them out: seg_a +
// seg_b, seg_c and the quanta per bit cannot exceed theirs, and even the slowest codes run above
// 1 kbit/s.
static_assert(2 * kLimits.seg_code_max <= kLimits.seg_a_plus_b_code_max);
static_assert(kLimits.seg_code_max <= kLimits.seg_c_code_max);
static_assert(kMaxQuanta <= kLimits.quanta_per_bit_max);
static_assert(TruncatedBitRateKbps(kMaxQuanta, kPrescalerCodes) >= 1);

// The controller's limits and the table's rate ceiling, tested in this order.
constexpr bool SegmentsAccepted(std::int32_t seg_a_plus_b, std::int32_t seg_c,
                                std::int32_t quanta) {
  return seg_a_plus_b >= kLimits.seg_a_plus_b_code_min && seg_c >= kLimits.seg_c_code_min &&
         quanta >= kLimits.quanta_per_bit_min;
}
constexpr bool RateAccepted(std::int32_t kbps) {
  return kbps <= kMaxBuildKbps;
}

// Codes of the combination holding one (rate, sample point) pair; 0 while the pair is empty.
using PackedCodes = std::uint32_t;
constexpr PackedCodes Pack(std::int32_t prescaler, std::int32_t seg_a, std::int32_t seg_b,
                           std::int32_t seg_c) {
  return 1u << 24 | static_cast<std::uint32_t>(prescaler) << 16 |
         static_cast<std::uint32_t>(seg_a) << 8 | static_cast<std::uint32_t>(seg_b) << 4 |
         static_cast<std::uint32_t>(seg_c);
}
constexpr std::int32_t PrescalerOf(PackedCodes codes) {
  return static_cast<std::int32_t>(codes >> 16 & 0xFF);
}
constexpr std::int32_t SegAOf(PackedCodes codes) {
  return static_cast<std::int32_t>(codes >> 8 & 0xF);
}
constexpr std::int32_t SegBOf(PackedCodes codes) {
  return static_cast<std::int32_t>(codes >> 4 & 0xF);
}
constexpr std::int32_t SegCOf(PackedCodes codes) {
  return static_cast<std::int32_t>(codes & 0xF);
}

// Index of a (quanta, prescaler) cell of the per-divider tables.
constexpr std::size_t DividerCell(std::int32_t quanta, std::int32_t prescaler) {
  return static_cast<std::size_t>(prescaler) * (kMaxQuanta + 1) + static_cast<std::size_t>(quanta);
}

// Everything that depends on fewer codes than the full combination, computed once per build:
// the rate and its distance per (quanta, prescaler), the sample point per (seg_a + seg_b,
// quanta), and dense column numbers for the rates and sample points that occur.
struct Precomputed {
  std::vector<std::int32_t> kbps;      // by DividerCell
  std::vector<RateDistance> distance;  // by DividerCell, from its own truncated rate
  std::array<std::array<std::int32_t, kMaxQuanta + 1>, 2 * kSegmentCodes> sample_point_pct{};
  std::vector<std::int32_t> rate_column;  // by kbps, -1 where the build yields no rate
  std::vector<std::int32_t> rate_of_column;
  std::array<std::int32_t, kSamplePointSlots> sample_point_column{};
  std::vector<std::int32_t> sample_point_of_column;
};

Precomputed Precompute() {
  Precomputed pre;
  const std::size_t cells = DividerCell(0, kPrescalerCodes);
  pre.kbps.assign(cells, 0);
  pre.distance.assign(cells, RateDistance{});
  std::vector<bool> rate_seen(kMaxBuildKbps + 1, false);
  for (std::int32_t quanta = kLimits.quanta_per_bit_min; quanta <= kMaxQuanta; ++quanta) {
    for (std::int32_t prescaler = 0; prescaler < kPrescalerCodes; ++prescaler) {
      const std::size_t cell = DividerCell(quanta, prescaler);
      const std::int32_t kbps = TruncatedBitRateKbps(quanta, prescaler + 1);
      pre.kbps[cell] = kbps;
      pre.distance[cell] = DistanceOfValidCodes(kbps, prescaler + 1, quanta);
      if (RateAccepted(kbps)) {
        rate_seen[static_cast<std::size_t>(kbps)] = true;
      }
    }
  }
  pre.rate_column.assign(rate_seen.size(), -1);
  for (std::int32_t kbps = 0; kbps <= kMaxBuildKbps; ++kbps) {
    if (rate_seen[static_cast<std::size_t>(kbps)]) {
      pre.rate_column[static_cast<std::size_t>(kbps)] =
          static_cast<std::int32_t>(pre.rate_of_column.size());
      pre.rate_of_column.push_back(kbps);
    }
  }

  std::array<bool, kSamplePointSlots> point_seen{};
  for (std::int32_t sum = 0; sum < 2 * kSegmentCodes - 1; ++sum) {
    for (std::int32_t seg_c = 0; seg_c < kSegmentCodes; ++seg_c) {
      const std::int32_t quanta = sum + seg_c + 4;
      const std::int32_t pct = TruncatedSamplePointPct(sum + 3, quanta);
      pre.sample_point_pct[static_cast<std::size_t>(sum)][static_cast<std::size_t>(quanta)] = pct;
      if (SegmentsAccepted(sum, seg_c, quanta)) {
        point_seen[static_cast<std::size_t>(pct)] = true;
      }
    }
  }
  pre.sample_point_column.fill(-1);
  for (std::int32_t pct = 0; pct < kSamplePointSlots; ++pct) {
    if (point_seen[static_cast<std::size_t>(pct)]) {
      pre.sample_point_column[static_cast<std::size_t>(pct)] =
          static_cast<std::int32_t>(pre.sample_point_of_column.size());
      pre.sample_point_of_column.push_back(pct);
    }
  }
  return pre;
}

}  // namespace

// Same result as calling BitRateTable::Add for every accepted combination in loop order (the
// tests check this), but each pair is found by direct index instead of a search.
BitRateTable ComputeBitRateTable() {
  const Precomputed pre = Precompute();
  const std::size_t points = pre.sample_point_of_column.size();
  std::vector<PackedCodes> holder(pre.rate_of_column.size() * points, 0);

  // Counted in a local, which the compiler keeps in registers, and stored once at the end.
  BitRateBuildStats stats;
  for (std::int32_t prescaler = 0; prescaler < kPrescalerCodes; ++prescaler) {
    // Combinations accepted under this prescaler by the first (seg_a, seg_b) of each sum.
    std::array<std::int32_t, 2 * kSegmentCodes> accepted_by_sum{};
    for (std::int32_t seg_a = 0; seg_a < kSegmentCodes; ++seg_a) {
      for (std::int32_t seg_b = 0; seg_b < kSegmentCodes; ++seg_b) {
        const std::int32_t sum = seg_a + seg_b;
        const std::int32_t first_seg_a = sum > kSegmentCodes - 1 ? sum - (kSegmentCodes - 1) : 0;
        if (seg_a > first_seg_a) {
          // An earlier seg_a with the same sum went through the same quanta, filters, pairs and
          // distances under this prescaler, and a tie keeps the holder: each of its accepted
          // combinations is repeated here and kept.
          const std::int32_t repeated = accepted_by_sum[static_cast<std::size_t>(sum)];
          stats.combinations_enumerated += kSegmentCodes;
          stats.combinations_accepted += repeated;
          stats.pairs_kept += repeated;
          continue;
        }
        for (std::int32_t seg_c = 0; seg_c < kSegmentCodes; ++seg_c) {
          ++stats.combinations_enumerated;
          const std::int32_t quanta = sum + seg_c + 4;
          if (!SegmentsAccepted(sum, seg_c, quanta)) {
            continue;
          }
          const std::size_t cell = DividerCell(quanta, prescaler);
          const std::int32_t kbps = pre.kbps[cell];
          if (!RateAccepted(kbps)) {
            continue;
          }
          ++stats.combinations_accepted;
          ++accepted_by_sum[static_cast<std::size_t>(sum)];
          const std::int32_t pct =
              pre.sample_point_pct[static_cast<std::size_t>(sum)][static_cast<std::size_t>(quanta)];
          PackedCodes& held = holder
              [static_cast<std::size_t>(pre.rate_column[static_cast<std::size_t>(kbps)]) * points +
               static_cast<std::size_t>(pre.sample_point_column[static_cast<std::size_t>(pct)])];
          if (held == 0) {
            held = Pack(prescaler, seg_a, seg_b, seg_c);
            ++stats.pairs_inserted;
            continue;
          }
          const std::int32_t held_prescaler = PrescalerOf(held);
          const std::int32_t held_quanta = QuantaPerBit(SegAOf(held), SegBOf(held), SegCOf(held));
          if (pre.distance[cell].CloserThan(
                  pre.distance[DividerCell(held_quanta, held_prescaler)])) {
            held = Pack(prescaler, seg_a, seg_b, seg_c);
            ++stats.pairs_replaced;
          } else {
            ++stats.pairs_kept;
          }
        }
      }
    }
  }

  BitRateTable table;
  table.stats_ = stats;
  table.rates_.reserve(pre.rate_of_column.size());
  for (std::size_t column = 0; column < pre.rate_of_column.size(); ++column) {
    const PackedCodes* row = &holder[column * points];
    std::size_t filled = 0;
    for (std::size_t point = 0; point < points; ++point) {
      filled += row[point] != 0 ? 1u : 0u;
    }
    BitRateEntry& rate = table.rates_.emplace_back();
    rate.bit_rate_kbps = pre.rate_of_column[column];
    rate.sample_points.reserve(filled);
    for (std::size_t point = 0; point < points; ++point) {
      if (row[point] != 0) {
        rate.sample_points.push_back({pre.sample_point_of_column[point], PrescalerOf(row[point]),
                                      SegAOf(row[point]), SegBOf(row[point]), SegCOf(row[point])});
      }
    }
  }
  return table;
}

}  // namespace tarvel
