// Counters as every front end but the window shows them: unsigned 32-bit, since the repeater
// counts up to 2^32 - 1 and a count of 3,000,000,000 is no negative number.
#pragma once

#include <cstdint>

#include "device/status_counters.h"

namespace tarvel {

// Counter k (0..11, wire order) as the repeater counts it.
inline std::uint32_t CounterValue(const StatusCounters& counters, int k) {
  return static_cast<std::uint32_t>(counters.at(k));
}

}  // namespace tarvel
