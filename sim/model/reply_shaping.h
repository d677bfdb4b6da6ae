// A reply as the faults in force put it on the wire: its frame's bytes, cut into pieces, late.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/model/faults.h"

namespace tarvel::sim {

// Gap between the pieces of a split reply unless the fault says otherwise.
inline constexpr std::int64_t kDefaultSplitGapMs = 10;
inline constexpr std::size_t kSplitPieces = 4;

struct ShapedReply {
  std::vector<std::uint8_t> bytes;     // noise, if any, then the frame
  std::size_t pieces = 1;              // written in this many parts of near equal size
  std::chrono::milliseconds gap{0};    // between the parts
  std::chrono::milliseconds delay{0};  // before the first part
};

// The fault of that kind among `applied`, or null.
const Fault* FindFault(std::span<const Fault> applied, FaultKind kind);

// The reply payload `payload` to a request with code `request_code`, shaped by the faults that
// apply to it (silent and hangup-after are the caller's: they decide whether there is a reply).
ShapedReply ShapeReply(std::vector<std::uint8_t> payload, std::uint8_t request_code,
                       std::span<const Fault> applied);

}  // namespace tarvel::sim
