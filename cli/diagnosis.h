// What `tarvelctl diagnose` prints: both channels read over an interval in the counter model's
// words (operations/bus_reading.h), with each counter's change and rate, and the line that
// redraws its progress on a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "operations/bus_reading.h"
#include "operations/counter_change.h"

namespace tarvel::cli {

// Text: the reading's lines (a restart first, then "CAN0: healthy: ..." per channel), then a
// closing line: "No trouble found in 10.0 s." or "Trouble found on CAN1 in 10.0 s.". JSON: one
// document with the port, the seconds, the reads, "trouble", "restarted", the changes and rates
// of both channels' counters and each channel's reading.
// `asked_s` is the reading's length as asked (the closing line's), the reading's own interval
// the one measured (the JSON's "seconds").
// Where width (a terminal's columns) is narrower than a line, its words wrap.
std::string DiagnosisReport(const CounterComparison& comparison, const BusReading& reading,
                            int reads, double asked_s, bool json, std::string_view port,
                            std::optional<int> width = std::nullopt);

// "10 s", "2.5 s".
std::string SecondsText(double seconds);

// "Reading the counters [######----]  6 of 10 s", fitted into `columns` less one: the bar
// narrows, then goes, then the words go; the seconds stay.
std::string DiagnosisProgressLine(double seconds, double total_seconds, int columns);

}  // namespace tarvel::cli
