// The counter model's results as tarvelctl prints them, shared by status --watch and diagnose:
// each counter's change and rate, and each channel's reading in the model's words.
#pragma once

#include <optional>
#include <string>

#include "operations/bus_reading.h"
#include "operations/counter_change.h"
#include "operations/json_writer.h"

namespace tarvel::cli {

// "can0": {"tx": {"value": V, "change": C, "rate_per_s": R}, ...}, "can1": {...}: the keys of
// both channels into the open object.
void WriteCounterChanges(JsonWriter& out, const CounterComparison& comparison);

// "restarted": B, "channels": [{"channel": "CAN0", "verdict": "healthy", "listening": B|null,
// "what": ..., "likely": [...], "note": ...|null, "text": ...}, ...] into the open object.
void WriteBusReading(JsonWriter& out, const BusReading& reading);

// The reading's lines (the restart first, then each channel's), each ending in a line feed; where
// width (a terminal's columns) is narrower than a line, its words wrap onto indented lines.
std::string BusReadingText(const BusReading& reading, std::optional<int> width = std::nullopt);

}  // namespace tarvel::cli
