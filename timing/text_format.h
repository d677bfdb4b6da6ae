// Small text helpers that every layer above shows numbers with.
#pragma once

#include <cstdint>
#include <string>

#include "timing/bit_timing.h"

namespace tarvel {

// "250 Kbps": a bit rate as the window's lists and boxes show it.
inline std::string KbpsText(std::int32_t kbps) {
  return std::to_string(kbps) + " Kbps";
}

// "15/3/3/2": prescaler, seg_a, seg_b and seg_c codes, in decimal like every code the tool shows.
inline std::string CodesText(const BitTiming& timing) {
  return std::to_string(timing.prescaler) + "/" + std::to_string(timing.seg_a) + "/" +
         std::to_string(timing.seg_b) + "/" + std::to_string(timing.seg_c);
}

}  // namespace tarvel
