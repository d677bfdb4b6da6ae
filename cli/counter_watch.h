// What `status --watch` prints for each read: every counter with its change since the previous
// read and its rate per second over that interval, then what changed in the counter model's
// words (operations/bus_reading.h).
#pragma once

#include <optional>
#include <string>

#include "device/repeater_config.h"
#include "device/status_counters.h"

namespace tarvel::cli {

struct CounterRead {
  int number = 1;      // 1 for the first read
  double seconds = 0;  // since the first read
  StatusCounters counters;
};

// Text: a heading line, the columns' header, then one line per counter (value, change, rate),
// then the reading of both channels in words; the first read has no change or rate ("-") and no
// reading. The changes are the counter model's: past the 32-bit wrap, and after a restart counted
// from zero. Where width (a terminal's columns) is too narrow, the rate goes first, then the
// labels lose " count", then the change. JSON: one line per read, with "restarted" and "channels"
// (the reading), null on the first read along with each change and rate. JSON names the port
// first, as every tarvelctl document does. `config`, when it was read, gives the reading the
// listen flags and the slots' rates.
std::string WatchReport(const CounterRead& read, const std::optional<CounterRead>& previous,
                        const std::optional<RepeaterConfig>& config, bool json,
                        std::string_view port, std::optional<int> width = std::nullopt);

// A read that got no valid reply: its heading with "missed" (JSON: "missed": true and no
// counters). The next read's changes count from the last read that was answered.
std::string MissedReadReport(int number, double seconds, bool json, std::string_view port);

}  // namespace tarvel::cli
