// A timing's codes as tarvelctl and the wire trace show them.
#pragma once

#include <string>

#include "timing/bit_timing.h"

namespace tarvel {

// "15/3/3/2": prescaler, seg_a, seg_b and seg_c codes, in decimal like every code tarvelctl shows.
std::string CodesText(const BitTiming& timing);

}  // namespace tarvel
