// The bit-rate picker's figures as the page reads them (JSON): each timing it lists or shows,
// judged against the bus the page describes, and the best codes for a rate on that bus.
#pragma once

#include <string>

#include "device/repeater_config.h"
#include "timing/bit_rate_table.h"
#include "timing/bus_description.h"

namespace tarvel::web {

// One timing: {"point", "real", "error", "codes", "quanta" (sync and the three segments),
// "quantaText", "judged" (false for a timing of no nominal rate), "tolerance", "longest",
// "suits", "verdict", "roundTrip" (quanta the round trip takes)}.
std::string TimingJson(const BitTiming& timing, const BusDescription& bus);

// The sample points of the rate at `rate_position`, each as TimingJson; [] outside the table.
std::string RatePointsJson(const BitRateTable& table, int rate_position, const BusDescription& bus);

// For each rate of the table, whether any of its sample points suits the bus.
std::string RateMarksJson(const BitRateTable& table, const BusDescription& bus);

// What the picker shows beside the table's entries: a timing (TimingJson's fields), where its
// rate and sample point stand in the table ("position": rate * 1000 + point, -1 when the table
// lists neither) and whether its codes are the table's entry there ("tableEntry"; "tableCodes"
// are the entry's codes, "" without a position). "shown" is false when there is nothing to
// show: a slot at the start-up zero codes, a rate no codes give.
std::string ShownJson(const BitRateTable& table, const BitTiming& timing,
                      const BusDescription& bus);

// The best codes for the rate at `rate_position` on the bus (FindBestCodes, the CiA sample
// point), as ShownJson; {"shown": false} outside the table.
std::string BestCodesJson(const BitRateTable& table, int rate_position, const BusDescription& bus);

}  // namespace tarvel::web
