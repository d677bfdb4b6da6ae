#include "cli/counter_watch.h"

#include <cstdio>

#include "cli/bus_health_report.h"
#include "cli/json_writer.h"
#include "cli/report.h"
#include "operations/bus_reading.h"
#include "operations/counter_change.h"
#include "operations/counter_value.h"

namespace tarvel::cli {

namespace {

// Every read's JSON line starts alike, answered or missed.
void BeginRead(JsonWriter& out, int number, double seconds, std::string_view port) {
  out.BeginObject();
  out.Key("port").String(port);
  out.Key("read").Int(number);
  out.Key("seconds").Number(seconds, 3);
}

}  // namespace

std::string WatchReport(const CounterRead& read, const std::optional<CounterRead>& previous,
                        const std::optional<RepeaterConfig>& config, bool json,
                        std::string_view port) {
  std::optional<CounterComparison> comparison;
  std::optional<BusReading> reading;
  if (previous) {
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
  std::string text = line;
  for (int k = 0; k < kCounterCount; ++k) {
    const std::string value = std::to_string(CounterValue(read.counters, k));
    if (comparison) {
      const CounterStep& step = comparison->counters[static_cast<std::size_t>(k)];
      std::snprintf(line, sizeof line, "%-22s %11s  %+11lld  %10.1f/s\n",
                    std::string(CounterLabel(k)).c_str(), value.c_str(),
                    static_cast<long long>(step.change), step.rate_per_s);
    } else {
      std::snprintf(line, sizeof line, "%-22s %11s  %11s  %12s\n",
                    std::string(CounterLabel(k)).c_str(), value.c_str(), "-", "-");
    }
    text += line;
  }
  if (reading) {
    text += BusReadingText(*reading);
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
