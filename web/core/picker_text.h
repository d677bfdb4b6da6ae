// The texts of the bit-rate picker: each rate, and each sample point of a rate with the real bit
// rate its codes give and the error against the nominal rate (tarvelctl's "timings" figures).
#pragma once

#include <optional>
#include <string>

#include "timing/bit_rate_table.h"
#include "timing/bus_judgement.h"

namespace tarvel::web {

// "1000 Kbps".
std::string RateItemText(const BitRateEntry& rate);
// "exact" when every sample point of the rate runs the bus at the nominal rate, else the largest
// error among them, "up to +0.840 %".
std::string RateErrorNote(const BitRateEntry& rate);

enum class PointColumn { kSamplePoint, kRealRate, kError, kCodes };
// "75 %", "1000000.0 bit/s", "+0.000 %", "2/2/7/3" (the codes as tarvelctl shows them).
std::string PointColumnText(const BitTiming& timing, PointColumn column);

// The bit in quanta, in tarvelctl's words for them: "16 quanta of 62.5 ns: sync 1, prop 3,
// phase 1 8, phase 2 4".
std::string QuantaText(const BitTiming& timing);

// A timing judged against the page's bus, in the picker's columns and sentences.
// "±0.24 %": the oscillator tolerance the timing leaves.
std::string ToleranceText(const BusJudgement& judgement);
// "100.0 m", or "none" when it suits no bus, not even 0 m.
std::string LongestBusText(const BusJudgement& judgement);
// "Suits this bus: tolerates ±0.24 %, the bus needs ±0.10 %; the round trip takes 6 of the 11
// quanta up to the sample point." or "Does not suit this bus: rate 9.9 % off; ...". Where the
// round trip itself is what fails, the reason says so and nothing follows it.
std::string VerdictSentence(const BusJudgement& judgement);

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
