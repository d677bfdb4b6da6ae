/*
 * Turns a finished bus reading and its counter comparison into the text or JSON that the command
 * prints, and draws the progress line for the time before that. The text form is the reading's own
 * lines plus a closing verdict; the JSON form goes through one JsonWriter and carries no closing
 * line. The functions keep no state between calls.
 */
#include "cli/diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/bus_health_report.h"
#include "cli/text_table.h"
#include "operations/json_writer.h"

namespace tarvel::cli {
namespace {

std::string ClosingLine(const BusReading& reading, double asked_s) {
  std::string channels;
  for (const ChannelReading& channel : reading.channels) {
    if (channel.verdict == ChannelVerdict::kTrouble) {
      // The joining word goes in once a name is already there, so trouble on both gives "CAN0 and
      // CAN1".
      channels +=
          std::string(channels.empty() ? "" : " and ") + (channel.channel == 0 ? "CAN0" : "CAN1");
    }
  }
  const std::string over = " in " + SecondsText(asked_s) + ".";
  return channels.empty() ? "No trouble found" + over : "Trouble found on " + channels + over;
}

}  // namespace

std::string SecondsText(double seconds) {
  char text[32];
  // The test is on the exact value, not the rounded one: 10.0 prints "10 s", but 9.96 is not whole
  // and prints "10.0 s".
  std::snprintf(text, sizeof text, seconds == std::floor(seconds) ? "%.0f s" : "%.1f s", seconds);
  return text;
}

std::string DiagnosisReport(const CounterComparison& comparison, const BusReading& reading,
                            int reads, double asked_s, bool json, std::string_view port,
                            std::optional<int> width) {
  if (json) {
    JsonWriter out;
    out.BeginObject();
    out.Key("port").String(port);
    out.Key("seconds").Number(reading.interval_s, 3);
    out.Key("reads").Int(reads);
    out.Key("trouble").Bool(reading.trouble());
    WriteBusReading(out, reading);
    WriteCounterChanges(out, comparison);
    out.EndObject();
    return out.str() + "\n";
  }
  return BusReadingText(reading, width) + WrapWords(ClosingLine(reading, asked_s), width, 0);
}

std::string DiagnosisProgressLine(double seconds, double total_seconds, int columns) {
  // Clamping keeps a late or early clock from showing more than the total, and keeps the filled
  // part of the bar within its marks: a negative count cast to size_t would be huge.
  const double done = std::clamp(seconds, 0.0, total_seconds);
  // Appended piece by piece: GCC 12 at -O3 (the mingw build) sees an overlap in " " + text.
  std::string figures = " ";
  figures += std::to_string(static_cast<long long>(std::floor(done)));
  figures += " of ";
  figures += SecondsText(total_seconds);
  const std::string words = "Reading the counters";
  const int room = std::max(columns - 1, 0);
  // For 6 of 10 s in 50 columns: room is 49, the words take 20 and the figures 10, so rest is 19,
  // which gives 16 marks, 9 of them filled.
  const int rest = room - static_cast<int>(words.size() + figures.size());
  // The bar takes what room is left, between 10 and 30 marks, with its brackets and a space.
  const int marks = std::min(rest - 3, 30);
  if (marks >= 10) {
    // A total of zero shows a full bar instead of dividing by it.
    const int filled = total_seconds > 0 ? static_cast<int>(marks * done / total_seconds) : marks;
    std::string line = words;
    line += " [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(marks - filled), '-');
    line += ']';
    line += figures;
    return line;
  }
  if (rest >= 0) {
    return words + figures;
  }
  // Drops the leading space, which was there to part the figures from the words or the bar.
  return figures.substr(1);
}

}  // namespace tarvel::cli
