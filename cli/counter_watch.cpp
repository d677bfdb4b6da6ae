/*
 * Renders one poll of the repeater's counters, answered or missed, as text or as a single JSON
 * line. WatchReport compares the read with the previous one, when there is one, and derives the
 * bus reading from that comparison; both output forms then draw on the same two results. Nothing
 * is kept between calls, so the caller must hold on to the last answered read and pass it in.
 */
#include "cli/counter_watch.h"

#include <cstdio>

#include "cli/bus_health_report.h"
#include "cli/report.h"
#include "cli/text_table.h"
#include "operations/bus_reading.h"
#include "operations/counter_change.h"
#include "operations/counter_value.h"
#include "operations/json_writer.h"

namespace tarvel::cli {

namespace {

// Every read's JSON line starts alike, answered or missed.
void BeginRead(JsonWriter& out, int number, double seconds, std::string_view port) {
  // The object is left open; the caller adds its own keys and must end it.
  out.BeginObject();
  out.Key("port").String(port);
  out.Key("read").Int(number);
  out.Key("seconds").Number(seconds, 3);
}

}  // namespace

std::string WatchReport(const CounterRead& read, const std::optional<CounterRead>& previous,
                        const std::optional<RepeaterConfig>& config, bool json,
                        std::string_view port, std::optional<int> width) {
  // Set together or not at all, so testing either one is enough before using both.
  std::optional<CounterComparison> comparison;
  std::optional<BusReading> reading;
  if (previous) {
    // The interval comes from the two reads' own times, so a missed read lengthens it: answered
    // reads at 2 s and 6 s are compared over 4 s.
    comparison =
        CompareCounters(previous->counters, read.counters, read.seconds - previous->seconds);
    reading = ReadBus(*comparison, config);
  }
  if (json) {
    JsonWriter out;
    BeginRead(out, read.number, read.seconds, port);
    if (comparison) {
      WriteCounterChanges(out, *comparison);
      WriteBusReading(out, *reading);
    } else {
      for (int channel = 0; channel < 2; ++channel) {
        out.Key(channel == 0 ? "can0" : "can1").BeginObject();
        for (int i = 0; i < kCountersPerChannel; ++i) {
          // Counters lie channel by channel, so can1's counter 0 directly follows can0's last one.
          const int k = channel * kCountersPerChannel + i;
          out.Key(CounterJsonKey(i)).BeginObject().Key("value").Int(CounterValue(read.counters, k));
          out.Key("change").Null().Key("rate_per_s").Null();
          out.EndObject();
        }
        out.EndObject();
      }
      out.Key("restarted").Null().Key("channels").Null();
    }
    out.EndObject();
    return out.str() + "\n";
  }
  char line[160];
  std::snprintf(line, sizeof line, "Read %d at %.2f s\n", read.number, read.seconds);
  // Each column as wide as its largest value ("4294967295", "+4294967295"), so that the columns
  // stay put from read to read.
  TextTable table(
      {{"counter", true}, {"value", false, 10}, {"change", false, 11}, {"rate", false, 12}});
  for (int k = 0; k < kCounterCount; ++k) {
    const std::string label(CounterLabel(k));
    // "CAN0 TX Warning count" as "CAN0 TX Warning" where the terminal is narrow.
    const std::string short_label =
        label.ends_with(" count") ? label.substr(0, label.size() - 6) : label;
    std::string change = "-";
    std::string per_second = "-";
    if (comparison) {
      const CounterStep& step = comparison->counters[static_cast<std::size_t>(k)];
      // An unchanged counter shows "+0", which sets it apart from the "-" of a first read.
      change = "+" + std::to_string(step.change);
      char figure[48];
      std::snprintf(figure, sizeof figure, "%.1f/s", step.rate_per_s);
      per_second = figure;
    }
    const std::string value = std::to_string(CounterValue(read.counters, k));
    table.AddRow({label, value, change, per_second}, {short_label, value, change, per_second});
  }
  using Kind = TableNarrowing::Kind;
  // Columns count from 0 and the steps are listed in the order they are to be taken. The value
  // column has no step, so it is never given up.
  table.NarrowBy({{Kind::kDrop, {3}}, {Kind::kShorten, {0}}, {Kind::kDrop, {2}}});
  std::string text = line + table.Render(width);
  if (reading) {
    text += BusReadingText(*reading, width);
  }
  return text;
}

std::string MissedReadReport(int number, double seconds, bool json, std::string_view port) {
  if (json) {
    JsonWriter out;
    BeginRead(out, number, seconds, port);
    out.Key("missed").Bool(true).EndObject();
    return out.str() + "\n";
  }
  char line[96];
  std::snprintf(line, sizeof line, "Read %d at %.2f s: missed, no valid reply\n", number, seconds);
  return line;
}

}  // namespace tarvel::cli
