// What `status --watch` prints for each read: every counter with its change since the previous
// read and its rate per second over that interval.
#pragma once

#include <optional>
#include <string>

#include "device/status_counters.h"

namespace tarvel::cli {

struct CounterRead {
  int number = 1;      // 1 for the first read
  double seconds = 0;  // since the first read
  StatusCounters counters;
};

// Counters only count up, so the change is taken modulo 2^32: a counter that wrapped past its
// largest value still shows the frames it counted.
std::uint32_t CounterChange(std::int32_t before, std::int32_t after);

// Text: a heading line, the columns' header, then one line per counter (value, change, rate);
// the first read has no change or rate ("-"). Where width (a terminal's columns) is too narrow,
// the rate goes first, then the labels lose " count", then the change. JSON: one line per read,
// with null change and rate on the first; it names the port first, as every tarvelctl document
// does.
std::string WatchReport(const CounterRead& read, const std::optional<CounterRead>& previous,
                        bool json, std::string_view port, std::optional<int> width = std::nullopt);

// A read that got no valid reply: its heading with "missed" (JSON: "missed": true and no
// counters). The next read's changes count from the last read that was answered.
std::string MissedReadReport(int number, double seconds, bool json, std::string_view port);

}  // namespace tarvel::cli
