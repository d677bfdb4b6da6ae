/*
 * Renders the counter model's results as JSON and as terminal text. The two JSON writers start
 * with a key and add to an object that the caller has opened and must close; their keys differ, so
 * both can go into the same object. BusReadingText turns the same reading into lines wrapped to
 * the given width.
 */
#include "cli/bus_health_report.h"

#include "cli/report.h"
#include "cli/text_table.h"

namespace tarvel::cli {
namespace {

// A channel's reading goes on below "CAN0: " where it wraps.
constexpr int kReadingIndent = 6;

}  // namespace

void WriteCounterChanges(JsonWriter& out, const CounterComparison& comparison) {
  for (int channel = 0; channel < 2; ++channel) {
    out.Key(channel == 0 ? "can0" : "can1").BeginObject();
    for (int i = 0; i < kCountersPerChannel; ++i) {
      const CounterStep& step = comparison.at(channel, KindOfCounter(i));
      out.Key(CounterJsonKey(i)).BeginObject();
      out.Key("value").Int(step.value);
      out.Key("change").Int(static_cast<std::int64_t>(step.change));
      out.Key("rate_per_s").Number(step.rate_per_s, 1);
      out.EndObject();
    }
    out.EndObject();
  }
}

void WriteBusReading(JsonWriter& out, const BusReading& reading) {
  out.Key("restarted").Bool(reading.restarted);
  out.Key("channels").BeginArray();
  for (const ChannelReading& channel : reading.channels) {
    out.BeginObject();
    out.Key("channel").String(channel.channel == 0 ? "CAN0" : "CAN1");
    out.Key("verdict").String(VerdictName(channel.verdict));
    // The mode is optional: null tells a reader that it is not known, which is different from
    // false.
    out.Key("listening");
    if (channel.listening) {
      out.Bool(*channel.listening);
    } else {
      out.Null();
    }
    out.Key("what").String(channel.what);
    out.Key("likely").BeginArray();
    for (const std::string& cause : channel.likely) {
      out.String(cause);
    }
    out.EndArray();
    // An empty note becomes null, whereas "likely" stays an array even when it holds no cause.
    out.Key("note");
    if (channel.note.empty()) {
      out.Null();
    } else {
      out.String(channel.note);
    }
    out.Key("text").String(channel.Text());
    out.EndObject();
  }
  out.EndArray();
}

// A reading without lines gives an empty string.
std::string BusReadingText(const BusReading& reading, std::optional<int> width) {
  std::string text;
  for (const std::string& line : reading.Lines()) {
    text += WrapWords(line, width, kReadingIndent);
  }
  return text;
}

}  // namespace tarvel::cli
