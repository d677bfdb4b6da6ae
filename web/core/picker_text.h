// The texts of the bit-rate picker: each rate, and each sample point of a rate with the real bit
// rate its codes give and the error against the nominal rate (tarvelctl's "timings" figures).
#pragma once

#include <string>

#include "timing/bit_rate_table.h"

namespace tarvel::web {

// "1000 Kbps".
std::string RateItemText(const BitRateEntry& rate);
// "exact" when every sample point of the rate runs the bus at the nominal rate, else the largest
// error among them, "up to +0.840 %".
std::string RateErrorNote(const BitRateEntry& rate);

enum class PointColumn { kSamplePoint, kRealRate, kError, kCodes };
// "75 %", "1000000.0 bit/s", "+0.000 %", "prescaler 2, segments 2 7 3, 16 tq".
std::string PointColumnText(const BitTiming& timing, PointColumn column);

}  // namespace tarvel::web
