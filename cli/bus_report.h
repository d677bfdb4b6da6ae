// How tarvelctl shows a timing judged against a bus: three columns in a table, one object in
// JSON ("bus": {...}).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "operations/json_writer.h"
#include "timing/bit_timing.h"
#include "timing/bus_description.h"
#include "timing/bus_judgement.h"

namespace tarvel::cli {

// "  tolerance  longest bus  verdict", to follow a table's header.
inline constexpr const char* kBusColumnsHeader = "  tolerance  longest  verdict";
// "    ±0.24 %  100.0 m  suits" or "... no: rate 9.9 % off".
std::string BusColumns(const std::optional<BusJudgement>& judgement);
// The same three as cells of a table: "±0.24 %", "100.0 m", "suits" ("-", "-", "no rate to
// judge" without a judgement).
std::array<std::string, 3> BusCells(const std::optional<BusJudgement>& judgement);
// "suits (tolerates ±0.24 %, the bus needs ±0.10 %)" or "does not suit: rate 9.9 % off".
std::string VerdictText(const BusJudgement& judgement);

// "bus": {"propagation_needed_tq", "phase_buffer_tq", "sjw_tq", "tolerance_pct", "needed_pct",
// "max_bus_length_m", "suits", "reason"}; null for a timing of no nominal rate.
void WriteBusField(JsonWriter& json, const std::optional<BusJudgement>& judgement);

}  // namespace tarvel::cli
