// The best codes for a bit rate on a bus, searched over every code combination the controller
// takes, not only the table's picks.
#pragma once

#include <cstdint>
#include <optional>

#include "timing/bit_timing.h"
#include "timing/bus_description.h"
#include "timing/bus_judgement.h"
#include "timing/can_controller.h"
#include "timing/exact_ratio.h"

namespace tarvel {

// A sample point asked for: only codes whose whole-percent sample point is `whole_pct`, and among
// them the ones nearest `pct` (87.5 for "87.5", 80 for "80").
struct SamplePointTarget {
  std::int32_t whole_pct = 0;
  ExactRatio pct;
};

// The sample point CiA recommends, so that the nodes of one bus sample alike: 87.5 % up to
// 500 kbit/s, 80 % up to 800 kbit/s, 75 % above.
ExactRatio CiaSamplePointPct(std::int32_t bit_rate_kbps);

struct BestCodes {
  BitTiming timing;  // the nominal rate, the whole-percent sample point and the codes
  BusJudgement judgement;
  ExactRatio sample_point_pct;  // the real sample point
  ExactRatio target_pct;        // the one it was chosen to be near
};

// Of every combination within the controller's limits whose truncated rate is `bit_rate_kbps`
// (and whose whole-percent sample point is the one asked for, if any), the first in this order:
// codes that suit the bus before codes that do not; the real sample point nearest the asked one,
// or without one the CiA one; the largest margin (df - |rate error| - oscillators); the smallest
// rate error; the smaller prescaler code; the longer phase 1. Empty when no combination gives the
// rate (and sample point). When none suits, the result is the nearest miss, judged as such.
// The description must keep kBusDescriptionRanges.
std::optional<BestCodes> FindBestCodes(std::int32_t bit_rate_kbps, const BusDescription& bus,
                                       const std::optional<SamplePointTarget>& sample_point,
                                       const CanController& controller = kRepeaterController);

}  // namespace tarvel
