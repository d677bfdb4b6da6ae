// The texts of the bit-rate picker: each rate, and each sample point of a rate with the real bit
// rate its codes give and the error against the nominal rate (tarvelctl's "timings" figures).
#pragma once

#include <optional>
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

// Where a slot's timing stands in `table`, so that the picker opens on what the slot
// shows: the positions of its rate and of its sample point, when the table lists them (through
// whatever codes; a repeater may hold other codes for the same pair).
struct TablePosition {
  int rate = 0;
  int point = 0;
};
std::optional<TablePosition> FindInTable(const BitRateTable& table, const BitTiming& timing);

// The parts of one bit in time quanta, in order: the synchronisation quantum and the three
// segments; the sample point lies between the second and the third.
enum class BitPart { kSync, kSegmentA, kSegmentB, kSegmentC };
int QuantaOf(const BitTiming& timing, BitPart part);

}  // namespace tarvel::web
