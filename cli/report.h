// What tarvelctl prints on standard output for each result: readable text, or one JSON document
// with --json. Pure functions of the data, so that the output format is tested without a port.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/firmware_update.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/port_discovery.h"
#include "timing/bit_rate_table.h"

namespace tarvel::cli {

std::string VersionReport(const FirmwareVersion& version, bool json);
std::string CountersReport(const StatusCounters& counters, bool json);
// The JSON key of a channel's counter 0..5: "tx", "rx", "error", "bus_off", "tx_warning", ...
std::string_view CounterJsonKey(int index_in_channel);
std::string ConfigReport(const RepeaterConfig& config, bool json);
std::string PortsReport(const std::vector<SerialPortInfo>& ports, bool json);

// One row of the timing listing: a table entry with what its codes really give.
struct TimingRow {
  BitTiming timing;
  std::int32_t quanta = 0;
  double quantum_ns = 0;
  double real_bit_rate_bps = 0;
  double error_pct = 0;  // real against nominal, signed
};
TimingRow MakeTimingRow(const BitTiming& timing);
// The table's entries, only those of the given rate and/or sample point when given.
std::vector<TimingRow> SelectTimings(const BitRateTable& table, std::optional<int> bit_rate_kbps,
                                     std::optional<int> sample_point_pct);
std::string TimingsReport(const std::vector<TimingRow>& rows, bool json);

struct UpdateSummary {
  UpdateOutcome outcome = UpdateOutcome::kComplete;
  std::int32_t image_bytes = 0;
  std::uint16_t crc = 0;
  std::int32_t acknowledged_bytes = 0;
  double seconds = 0;
  // update --expect-version: "X.Y" asked for, and what the repeater reported afterwards ("" when
  // it did not answer); both empty when no check was asked for.
  std::string expected_version;
  std::string version_after;
};
// The outcome as a machine name: "complete", "begin_failed", "block_failed", "end_failed".
std::string_view OutcomeName(UpdateOutcome outcome);
// Standard output after an update: "Update complete" (with size and time), or the JSON document.
std::string UpdateReport(const UpdateSummary& summary, bool json);
// The one line on standard error that explains a failed update.
std::string UpdateFailureLine(const UpdateSummary& summary);

// The JSON document printed on standard output for a failed command.
std::string ErrorReportJson(std::string_view message, int exit_status);

}  // namespace tarvel::cli
