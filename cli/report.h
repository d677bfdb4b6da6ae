// What tarvelctl prints on standard output for each result: readable text, or one JSON document
// with --json. Pure functions of the data, so that the output format is tested without a port.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/rate_text.h"
#include "device/firmware_update.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "ports/port_discovery.h"
#include "timing/bit_rate_table.h"
#include "timing/bus_description.h"
#include "timing/bus_judgement.h"
#include "timing/timing_row.h"

namespace tarvel::cli {

// Every JSON document of a command that used a port names it first ("port": "/dev/ttyUSB0"), so
// that the documents of parallel runs tell their repeaters apart; an empty port is null.
std::string VersionReport(const FirmwareVersion& version, bool json, std::string_view port);
// Counters as unsigned 32-bit values: counts of 2^31 and more are counts, not negative numbers.
std::string CountersReport(const StatusCounters& counters, bool json, std::string_view port);
// The JSON key of a channel's counter 0..5: "tx", "rx", "error", "bus_off", "tx_warning", ...
std::string_view CounterJsonKey(int index_in_channel);
// What happened to the configuration shown: read only, written and read back, or left as it was
// because it already held the wanted values (JSON: "written": true / false, absent when read).
enum class ConfigAction { kRead, kWritten, kUnchanged };
// With a bus, each slot also shows how it suits that bus.
// width: the terminal's columns, which the table fits itself into (nothing: no limit).
std::string ConfigReport(const RepeaterConfig& config, bool json, std::string_view port,
                         ConfigAction action = ConfigAction::kRead,
                         const std::optional<BusDescription>& bus = std::nullopt,
                         std::optional<int> width = std::nullopt);
std::string PortsReport(const std::vector<SerialPortInfo>& ports, bool json);

// What `timings` lists; each limit applies when given.
struct TimingFilter {
  std::optional<int> bit_rate_kbps;
  std::optional<SamplePointQuery> sample_point;
  std::optional<double> max_error_pct;  // |real - nominal| / nominal, in percent
};
// The table's entries that pass the filter, in table order; with a bus, each judged against it
// and, with suitable_only, only those that suit it.
std::vector<TimingRow> SelectTimings(const BitRateTable& table, const TimingFilter& filter,
                                     const std::optional<BusDescription>& bus = std::nullopt,
                                     bool suitable_only = false);
std::string TimingsReport(const std::vector<TimingRow>& rows, bool json);
// `timings --best`: one timing, as a `timings` entry ({"best": {...}} in JSON).
std::string BestTimingReport(const TimingRow& row, bool json);

struct UpdateSummary {
  std::string port;
  UpdateOutcome outcome = UpdateOutcome::kComplete;
  std::int32_t image_bytes = 0;
  std::uint16_t crc = 0;
  std::int32_t acknowledged_bytes = 0;
  double seconds = 0;
  // update --expect-version: "X.Y" asked for, and what the repeater reported afterwards ("" when
  // it did not answer); both empty when no check was asked for.
  std::string expected_version = {};
  std::string version_after = {};
  // The version the repeater reported before the update ("" when it did not answer).
  std::string version_before = {};
  LinkFault fault = {};  // why the exchange that ended a failed update failed
};
// The outcome as a machine name: "complete", "begin_failed", "block_failed", "end_failed",
// "interrupted".
std::string_view OutcomeName(UpdateOutcome outcome);
// Standard output after an update: "Update complete" (with size and time), or the JSON document.
std::string UpdateReport(const UpdateSummary& summary, bool json);

// The JSON document printed on standard output for a failed command.
std::string ErrorReportJson(std::string_view message, int exit_status, std::string_view port);

}  // namespace tarvel::cli
