/*
 * Builds the text that commands print, as columns for people or as one JSON document for scripts,
 * and returns it as a string without printing. A report on a port opens its JSON with
 * BeginDocument; the timing lists have no port and open their own object. Timings pass through a
 * TimingRow, which adds the real values and, with a bus description, the verdict, so that config
 * and timings share their fields. SelectTimings picks the rows that TimingsReport then prints.
 */
#include "cli/report.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "base/printf_text.h"
#include "cli/bus_report.h"
#include "cli/port_selection.h"
#include "cli/text_table.h"
#include "device/command_codes.h"
#include "device/commands.h"
#include "device/crc16.h"
#include "operations/counter_value.h"
#include "operations/fault_text.h"
#include "operations/json_writer.h"
#include "operations/number_text.h"
#include "operations/outcome_words.h"
#include "timing/text_format.h"

namespace tarvel::cli {
namespace {

// JSON keys of the six counters of one channel, in wire order.
constexpr std::array<std::string_view, kCountersPerChannel> kCounterKeys = {
    "tx", "rx", "error", "bus_off", "tx_warning", "rx_warning"};

std::string Line(std::string text) {
  return text + "\n";
}

// Writes into an object that the caller has opened and will close, which lets a slot add its
// number before these fields and a timings entry its error after them. The whole percent and the
// real sample point are both given, since they can differ, as 87 and 87.5 do.
void WriteTimingFields(JsonWriter& json, const TimingRow& row) {
  const BitTiming& timing = row.timing;
  json.Key("bit_rate_kbps").Int(timing.bit_rate_kbps);
  json.Key("sample_point_pct").Int(timing.sample_point_pct);
  json.Key("real_sample_point_pct").Number(row.real_sample_point_pct, 1);
  json.Key("prescaler").Int(timing.prescaler);
  json.Key("seg_a").Int(timing.seg_a);
  json.Key("seg_b").Int(timing.seg_b);
  json.Key("seg_c").Int(timing.seg_c);
  json.Key("quantum_ns").Number(row.quantum_ns, 3);
  json.Key("quanta").Int(row.quanta);
  json.Key("propagation_tq").Int(row.propagation_tq);
  json.Key("phase1_tq").Int(row.phase1_tq);
  json.Key("phase2_tq").Int(row.phase2_tq);
}

// The columns that describe a slot's timing, shared by `config` and `timings`.
constexpr const char* kSlotColumnsHeader =
    "kbit/s  SP %  real SP   tq ns  tq/bit  prop  phase 1  phase 2  codes";

// The widths here have to stay in step with kSlotColumnsHeader: "%5.1f %%", for instance, fills
// the seven characters of "real SP". The codes are padded to nine so that what TimingLine appends
// starts at the same column in each row.
std::string SlotColumns(const TimingRow& row) {
  const BitTiming& t = row.timing;
  return Printf("%6d  %4d  %5.1f %%  %6.1f  %6d  %4d  %7d  %7d  %-9s", t.bit_rate_kbps,
                t.sample_point_pct, row.real_sample_point_pct, row.quantum_ns, row.quanta,
                row.propagation_tq, row.phase1_tq, row.phase2_tq, CodesText(t).c_str());
}

// Opens the document with the port it concerns.
void BeginDocument(JsonWriter& json, std::string_view port) {
  // Leaves the object open: the caller adds its fields and must call EndObject. The key is written
  // without a port too, as null, so that a reader finds it in either case.
  json.BeginObject();
  json.Key("port");
  if (port.empty()) {
    json.Null();
  } else {
    json.String(port);
  }
}

// The six slots: the columns of SlotColumns and, with a bus, those of BusColumns, narrowed for a
// terminal by the details first (the quantum, the segments), then the longest bus, the real
// sample point and the tolerance; the verdict wraps.
TextTable SlotTable(const RepeaterConfig& config, const std::optional<BusDescription>& bus) {
  // The narrowing steps below name columns by their index in this full list, 0 for the slot to 9
  // for the codes, then 10 to 12 for the bus. Inserting or moving a column means changing those
  // indices and the order of the cells as well.
  std::vector<TableColumn> columns{
      {"slot", false, 4},    {"kbit/s", false, 6}, {"SP %", false, 4}, {"real SP", false, 7},
      {"tq ns", false, 6},   {"tq/bit", false, 6}, {"prop", false, 4}, {"phase 1", false, 7},
      {"phase 2", false, 7}, {"codes", true, 9}};
  if (bus) {
    columns.insert(columns.end(),
                   {{"tolerance", false, 9}, {"longest", false, 7}, {"verdict", true}});
  }
  TextTable table(std::move(columns));
  for (int s = 0; s < kSlotCount; ++s) {
    const TimingRow row = MakeTimingRow(config.slots[static_cast<std::size_t>(s)], bus);
    const BitTiming& t = row.timing;
    std::vector<std::string> cells{std::to_string(s + 1),
                                   std::to_string(t.bit_rate_kbps),
                                   std::to_string(t.sample_point_pct),
                                   Printf("%.1f %%", row.real_sample_point_pct),
                                   Printf("%.1f", row.quantum_ns),
                                   std::to_string(row.quanta),
                                   std::to_string(row.propagation_tq),
                                   std::to_string(row.phase1_tq),
                                   std::to_string(row.phase2_tq),
                                   CodesText(t)};
    // BusCells fills the tolerance, longest and verdict columns added above. The header depends on
    // bus and the cells on row.bus, so the two have to be set together, or a row's cells would not
    // fit the columns.
    if (row.bus) {
      const std::array<std::string, 3> judged = BusCells(*row.bus);
      cells.insert(cells.end(), judged.begin(), judged.end());
    }
    table.AddRow(std::move(cells));
  }
  using Kind = TableNarrowing::Kind;
  // The three segments go together: one of them alone says little.
  std::vector<TableNarrowing> steps{
      {Kind::kDrop, {4}}, {Kind::kDrop, {6, 7, 8}}, {Kind::kDrop, {5}}};
  // Columns 10 and 11 exist only with a bus, so their steps are added only then. They are placed
  // around the step for column 3 because the order of the steps is the order in which columns go.
  if (bus) {
    steps.push_back({Kind::kDrop, {11}});
  }
  steps.push_back({Kind::kDrop, {3}});
  if (bus) {
    steps.push_back({Kind::kDrop, {10}});
  }
  table.NarrowBy(std::move(steps));
  return table;
}

}  // namespace

std::string_view CounterJsonKey(int index_in_channel) {
  // The index counts within one channel and goes straight into the array, so it must be from 0 to
  // kCountersPerChannel - 1, not an index over both channels.
  return kCounterKeys[static_cast<std::size_t>(index_in_channel)];
}

// The port appears only in the JSON form; the plain form is the bare version, which a shell script
// can take as it is.
std::string VersionReport(const FirmwareVersion& version, bool json, std::string_view port) {
  if (!json) {
    return Line(VersionText(version.major, version.minor));
  }
  JsonWriter out;
  BeginDocument(out, port);
  out.Key("major").Int(version.major);
  out.Key("minor").Int(version.minor);
  out.Key("text").String(VersionText(version.major, version.minor));
  out.EndObject();
  return Line(out.str());
}

std::string CountersReport(const StatusCounters& counters, bool json, std::string_view port) {
  if (!json) {
    std::string text;
    for (int k = 0; k < kCounterCount; ++k) {
      // The std::string copy gives printf a terminated text, and it lives until the whole
      // statement has ended, so the pointer stays valid during the call.
      text += Printf("%-22s %11u\n", std::string(CounterLabel(k)).c_str(),
                     static_cast<unsigned>(CounterValue(counters, k)));
    }
    return text;
  }
  JsonWriter out;
  BeginDocument(out, port);
  for (int channel = 0; channel < 2; ++channel) {
    out.Key(channel == 0 ? "can0" : "can1").BeginObject();
    for (int i = 0; i < kCountersPerChannel; ++i) {
      // CounterValue takes one index over both channels, the first channel's counters first. With
      // six per channel, "error" of can1 is 1 * 6 + 2 = 8.
      out.Key(kCounterKeys[static_cast<std::size_t>(i)])
          .Int(CounterValue(counters, channel * kCountersPerChannel + i));
    }
    out.EndObject();
  }
  out.EndObject();
  return Line(out.str());
}

// The width and the listen mode lines in words concern the plain form only; JSON carries the same
// slots at full detail whatever the terminal. In both forms a listen flag counts as on only when
// it is exactly 1.
std::string ConfigReport(const RepeaterConfig& config, bool json, std::string_view port,
                         ConfigAction action, const std::optional<BusDescription>& bus,
                         std::optional<int> width) {
  if (!json) {
    std::string text = SlotTable(config, bus).Render(width);
    text += Printf("CAN0 listen mode  %s\n", config.listen_can0 == 1 ? "on" : "off");
    text += Printf("CAN1 listen mode  %s\n", config.listen_can1 == 1 ? "on" : "off");
    return text;
  }
  JsonWriter out;
  BeginDocument(out, port);
  // A plain read has no "written" key at all. For the other actions it is true only for kWritten,
  // so a reader can tell a configuration that was sent from one that was not.
  if (action != ConfigAction::kRead) {
    out.Key("written").Bool(action == ConfigAction::kWritten);
  }
  out.Key("slots").BeginArray();
  for (int s = 0; s < kSlotCount; ++s) {
    const BitTiming& t = config.slots[static_cast<std::size_t>(s)];
    out.BeginObject();
    // Slots are numbered from 1 for people and scripts, from 0 in config.slots.
    out.Key("slot").Int(s + 1);
    const TimingRow row = MakeTimingRow(t, bus);
    WriteTimingFields(out, row);
    out.Key("text").String(SlotRateText(t));
    if (row.bus) {
      WriteBusField(out, *row.bus);
    }
    out.EndObject();
  }
  out.EndArray();
  out.Key("listen_can0").Bool(config.listen_can0 == 1);
  out.Key("listen_can1").Bool(config.listen_can1 == 1);
  out.EndObject();
  return Line(out.str());
}

std::string PortsReport(const std::vector<SerialPortInfo>& ports, bool json) {
  if (!json) {
    std::string text;
    for (const SerialPortInfo& port : ports) {
      // "NAME  DESCRIPTION  [IDENTITY]", the name padded so that descriptions line up.
      std::string details = port.description;
      const std::string identity = IdentitySummary(port.identity);
      // An identity equal to the description is not repeated. Otherwise it follows in brackets:
      // "USB Serial" with "0403:6001" becomes "USB Serial  [0403:6001]", and without a description
      // the brackets stand alone.
      if (!identity.empty() && identity != details) {
        details += (details.empty() ? "[" : "  [") + identity + "]";
      }
      // A port with no details gets its bare name, without trailing padding. A name longer than 28
      // characters is not cut; it only pushes its own details to the right.
      text += details.empty() ? Line(port.name)
                              : Printf("%-28s", port.name.c_str()) + " " + Line(details);
    }
    return text;
  }
  JsonWriter out;
  out.BeginObject();
  out.Key("ports").BeginArray();
  for (const SerialPortInfo& port : ports) {
    const PortIdentity& id = port.identity;
    out.BeginObject();
    out.Key("name").String(port.name);
    out.Key("description").String(port.description);
    out.Key("by_id").String(id.by_id);
    out.Key("vendor_id").String(id.vendor_id);
    out.Key("product_id").String(id.product_id);
    out.Key("serial_number").String(id.serial_number);
    out.Key("manufacturer").String(id.manufacturer);
    out.Key("product").String(id.product);
    out.Key("friendly_name").String(id.friendly_name);
    out.Key("driver").String(id.driver);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
  return Line(out.str());
}

// Walks the table in its own order and keeps an entry only if it passes each filter that is set;
// an unset filter lets everything through. The cheap tests come first, so a TimingRow is made only
// for entries whose rate and sample point fit. An empty result is not an error here.
std::vector<TimingRow> SelectTimings(const BitRateTable& table, const TimingFilter& filter,
                                     const std::optional<BusDescription>& bus, bool suitable_only) {
  std::vector<TimingRow> rows;
  for (const BitRateEntry& rate : table.Rates()) {
    if (filter.bit_rate_kbps && rate.bit_rate_kbps != *filter.bit_rate_kbps) {
      continue;
    }
    for (const SamplePointEntry& entry : rate.sample_points) {
      const BitTiming timing = ToBitTiming(rate, entry);
      if (filter.sample_point && !filter.sample_point->Matches(timing)) {
        continue;
      }
      TimingRow row = MakeTimingRow(timing, bus);
      // The error has a sign, so its size is compared: a limit of 0.2 keeps -0.15 and drops -0.3.
      // An error equal to the limit is kept.
      if (filter.max_error_pct && std::fabs(row.error_pct) > *filter.max_error_pct) {
        continue;
      }
      // row.bus is tested on two levels: whether the row was judged against a bus, and whether
      // that gave a result to ask. A row lacking either cannot be shown to suit and is dropped, so
      // suitable_only without a judged bus keeps nothing.
      if (suitable_only && !(row.bus && *row.bus && (*row.bus)->Suits())) {
        continue;
      }
      rows.push_back(row);
    }
  }
  return rows;
}

namespace {

std::string TimingLine(const TimingRow& row) {
  std::string line =
      SlotColumns(row) + Printf("  %12.1f  %+7.3f %%", row.real_bit_rate_bps, row.error_pct);
  if (row.bus) {
    line += BusColumns(*row.bus);
  }
  return line + "\n";
}

std::string TimingsHeader(bool with_bus) {
  return std::string(kSlotColumnsHeader) + "       real bit/s    error" +
         (with_bus ? kBusColumnsHeader : "") + "\n";
}

// Opens and closes its own object, so it can serve both as an element of the "timings" array and
// as the value of the "best" key.
void WriteTimingEntry(JsonWriter& out, const TimingRow& row) {
  out.BeginObject();
  WriteTimingFields(out, row);
  out.Key("real_bit_rate_bps").Number(row.real_bit_rate_bps, 3);
  out.Key("error_pct").Number(row.error_pct, 4);
  if (row.bus) {
    WriteBusField(out, *row.bus);
  }
  out.EndObject();
}

}  // namespace

std::string TimingsReport(const std::vector<TimingRow>& rows, bool json) {
  // The first row decides the header for all of them, so the rows must come from one SelectTimings
  // call or at least share the same bus. Without rows the plain form is the header alone, without
  // bus columns, and the JSON form has an empty array.
  const bool with_bus = !rows.empty() && rows.front().bus.has_value();
  if (!json) {
    std::string text = TimingsHeader(with_bus);
    for (const TimingRow& row : rows) {
      text += TimingLine(row);
    }
    return text;
  }
  JsonWriter out;
  out.BeginObject();
  out.Key("timings").BeginArray();
  for (const TimingRow& row : rows) {
    WriteTimingEntry(out, row);
  }
  out.EndArray();
  out.EndObject();
  return Line(out.str());
}

std::string BestTimingReport(const TimingRow& row, bool json) {
  if (!json) {
    return TimingsHeader(row.bus.has_value()) + TimingLine(row);
  }
  JsonWriter out;
  out.BeginObject();
  out.Key("best");
  WriteTimingEntry(out, row);
  out.EndObject();
  return Line(out.str());
}

std::string_view OutcomeName(UpdateOutcome outcome) {
  // There is no default case, so that a compiler can warn when an outcome is added without a name.
  // The return after the switch covers a value outside the enumeration. These words go into the
  // JSON output, so changing one changes what scripts read.
  switch (outcome) {
    case UpdateOutcome::kComplete:
      return "complete";
    case UpdateOutcome::kBeginFailed:
      return "begin_failed";
    case UpdateOutcome::kBlockFailed:
      return "block_failed";
    case UpdateOutcome::kEndFailed:
      return "end_failed";
    case UpdateOutcome::kImageRejected:
      return "image_rejected";
    case UpdateOutcome::kStopped:
      return "interrupted";
  }
  return "unknown";
}

std::string UpdateReport(const UpdateSummary& summary, bool json) {
  const bool complete = summary.outcome == UpdateOutcome::kComplete;
  if (!json) {
    // The plain form has text only for a complete update. For any other outcome it is empty, and
    // the caller has to say what went wrong.
    return complete ? Printf("%s (%s, CRC %s, %.1f s)\n", std::string(kUpdateCompleteText).c_str(),
                             ByteCount(summary.image_bytes).c_str(), Crc16Text(summary.crc).c_str(),
                             summary.seconds)
                    : std::string();
  }
  JsonWriter out;
  BeginDocument(out, summary.port);
  out.Key("outcome").String(OutcomeName(summary.outcome));
  out.Key("status").String(complete ? kUpdateCompleteText
                           : summary.outcome == UpdateOutcome::kStopped
                               ? std::string_view("Interrupted")
                               : kCommunicationFailureText);
  out.Key("image_bytes").Int(summary.image_bytes);
  out.Key("crc").String(Crc16Text(summary.crc));
  out.Key("acknowledged_bytes").Int(summary.acknowledged_bytes);
  out.Key("seconds").Number(summary.seconds, 3);
  if (!summary.version_before.empty()) {
    out.Key("version_before").String(summary.version_before);
  }
  // When a version was expected, "version_after" is always present, with null for one that could
  // not be read, so that a missing answer is not taken for a check that was never asked for.
  // Without an expected version the key appears only if a version is known.
  if (!summary.expected_version.empty()) {
    out.Key("expected_version").String(summary.expected_version);
    out.Key("version_after");
    if (summary.version_after.empty()) {
      out.Null();
    } else {
      out.String(summary.version_after);
    }
  } else if (!summary.version_after.empty()) {
    out.Key("version_after").String(summary.version_after);
  }
  out.EndObject();
  return Line(out.str());
}

// Takes the place of a command's normal document when it fails. The exit status is repeated
// inside, so that the result still carries it when the process status is not at hand; an error
// that concerns no port has null there.
std::string ErrorReportJson(std::string_view message, int exit_status, std::string_view port) {
  JsonWriter out;
  BeginDocument(out, port);
  out.Key("error").String(message);
  out.Key("exit_status").Int(exit_status);
  out.EndObject();
  return Line(out.str());
}

}  // namespace tarvel::cli
