// tarvelctl config: show the six bit-rate slots and listen flags; `config set` changes some of
// them, `config default` restores the power-on values. Every change is read back to check it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/command_context.h"
#include "cli/record_options.h"
#include "cli/slot_assignment.h"
#include "operations/config_save.h"
#include "timing/bus_description.h"

namespace tarvel::cli {

// With a bus, each slot shows how it suits that bus.
// Where a configuration command's run is recorded (--record): the file and station, the tool for
// the unit's identity, the command's name in the record. A dry run records nothing.
struct ConfigRecording {
  RecordOptions options;
  const Tool* tool = nullptr;
  std::string command;
  bool wanted() const { return options.wanted() && tool != nullptr; }
};

// SaveConfiguration, and when `recording` asks (and it is no dry run) the firmware version read
// first and the run appended to the record file before anything is shown. record_status is
// kExitSuccess, or the failure of a record that could not be written (said on err).
struct RecordedSave {
  SaveResult saved;
  int record_status = kExitSuccess;
};
RecordedSave SaveAndRecord(const CommandContext& context, SerialPort& port,
                           const SaveRequest& request, const ConfigRecording& recording);

int RunConfigShow(const CommandContext& context, SerialPort& port,
                  const std::optional<BusDescription>& bus = std::nullopt);
// The Save of a configuration command: the change from what the repeater holds, Ctrl-C as the
// stop, tarvelctl's words for the notes.
SaveRequest SaveRequestOf(std::function<RepeaterConfig(const RepeaterConfig&)> change,
                          const std::array<bool, kSlotCount>& codes_given, bool dry_run);
// Says on err what the Save noted and, when it failed or was stopped, why (the failure, reported);
// a Save that succeeded (written, unchanged or planned) goes on to its report on out, which is the
// command's own.
Step ReportSave(const CommandContext& context, const SaveResult& saved);
// Reads the configuration, applies the changes, writes it and reads it back to check it; a dry
// run shows the changes and writes nothing. A slot named in codes_given gets the assignment's
// codes even when it already runs the same rate and sample point with others.
// With warn_rates, a slot it writes (or would write) whose real rate is off its nominal one gets
// the rate warning.
int RunConfigSet(const CommandContext& context, SerialPort& port,
                 std::span<const SlotAssignment> assignments, std::optional<ListenMode> listen,
                 bool dry_run = false, const std::array<bool, kSlotCount>& codes_given = {},
                 bool warn_rates = false, const ConfigRecording& recording = {});
int RunConfigDefault(const CommandContext& context, SerialPort& port, bool dry_run = false);
// "tarvelctl: warning: ..." on err for each slot of warn that the Save wrote (or, in a dry run,
// would write) and whose real rate is off its nominal one: a Save that writes nothing warns of
// nothing.
void PrintRateWarnings(const CommandContext& context, const SaveResult& saved,
                       const std::array<bool, kSlotCount>& warn);

}  // namespace tarvel::cli
