/*
 * Carries out the config command: alone it shows the slots, "set" changes some and "default"
 * resets them all. Both changes hand ChangeConfig a function from the configuration held to the
 * one wanted; SaveAndRecord saves it, ReportSave turns the outcome into messages and an exit
 * status, and ChangeConfig prints the result. Arguments are checked before RunOnEachPort opens a
 * port, so a mistyped one reaches no repeater. The callbacks leave their status in
 * tool.exit_status.
 */
#include "cli/cmd_config.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/bus_options.h"
#include "cli/bus_slots.h"
#include "cli/change_report.h"
#include "cli/interrupt.h"
#include "cli/port_runner.h"
#include "cli/record_options.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"
#include "operations/config_change.h"
#include "operations/config_save.h"
#include "operations/trace_record.h"

namespace tarvel::cli {
namespace {

// The arguments of "config set" as typed; ConfigSetAction reads and checks them.
struct ConfigSetOptions {
  std::vector<std::string> assignments;
  std::vector<std::string> listen;  // every --listen given
  bool dry_run = false;
  BusOptions bus;
  bool force = false;
  RecordOptions record;
};

}  // namespace

// Saves a configuration and, when asked to, keeps a trace record of it. The record is begun before
// the save and finished after it, whatever the outcome, so failed writes are recorded too.
RecordedSave SaveAndRecord(const CommandContext& context, SerialPort& port,
                           const SaveRequest& request, const ConfigRecording& recording) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  std::optional<TraceRecord> record;
  // A dry run leaves no record. wanted() must be tested before recording.tool is dereferenced, as
  // RunConfigDefault passes an empty ConfigRecording.
  if (recording.wanted() && !request.dry_run) {
    record = BeginRecord(*recording.tool, recording.options, context.port, recording.command);
    // The firmware a configuration went into belongs in its record.
    const auto asked = steady_clock::now();
    const Outcome<FirmwareVersion> version = ReadFirmwareVersion(port);
    // The time is noted even if the request failed. A failure here does not stop the save; the
    // record just lacks the version.
    record->durations.emplace_back("version",
                                   duration_cast<milliseconds>(steady_clock::now() - asked));
    if (version) {
      // Writing a configuration leaves the firmware as it is, so one reading serves for before and
      // after.
      record->firmware_before = *version;
      record->firmware_after = *version;
    }
  }
  // Started after the version request, so that the save's time does not include it.
  const auto started = steady_clock::now();
  RecordedSave result{SaveConfiguration(port, request)};
  if (record) {
    RecordSave(result.saved, duration_cast<milliseconds>(steady_clock::now() - started), *record);
    result.record_status = FinishRecord(context, recording.options, *record);
  }
  return result;
}

// Reads what the repeater holds and writes the change only when it changes something. A slot that
// already runs the wanted rate and sample point is left alone unless codes_given names it. A dry
// run shows what the plan would write and writes nothing.
int ChangeConfig(const CommandContext& context, SerialPort& port,
                 const std::function<RepeaterConfig(const RepeaterConfig&)>& change,
                 const std::array<bool, kSlotCount>& codes_given, bool dry_run,
                 const std::array<bool, kSlotCount>& warn_rates, const ConfigRecording& recording) {
  const RecordedSave recorded =
      SaveAndRecord(context, port, SaveRequestOf(change, codes_given, dry_run), recording);
  const SaveResult& saved = recorded.saved;
  const int record_status = recorded.record_status;
  if (const Step reported = ReportSave(context, saved); !reported) {
    // The save and the record can each fail; the larger exit status wins, so a failed save never
    // ends as a success.
    return std::max(reported.error().exit_status, record_status);
  }
  PrintRateWarnings(context, saved, warn_rates);
  switch (saved.outcome) {
    case SaveOutcome::kPlanned:
      // A dry run compares what is held with the plan; the flags say dry run, not written.
      context.out << ChangesReport(ChangeRows(saved.held, saved.plan.config), true, false,
                                   context.json, context.port);
      break;
    case SaveOutcome::kUnchanged:
      Note(context, "unchanged: the repeater already holds these values; nothing was written");
      context.out << ConfigReport(saved.held, context.json, context.port, ConfigAction::kUnchanged,
                                  std::nullopt, context.out_columns);
      break;
    // ReportSave has ended the failed outcomes above, so this is a configuration written and read
    // back.
    default:
      context.out << ConfigReport(saved.now(), context.json, context.port, ConfigAction::kWritten,
                                  std::nullopt, context.out_columns);
      break;
  }
  // The save went well, so only the record can still make the command fail.
  return record_status;
}

namespace {

// Checks the arguments against the table before the port is opened, then changes the slots.
int ConfigSetAction(const Tool& tool, const ConfigSetOptions& options) {
  const CommandContext context = tool.Context();
  const Outcome<std::optional<BusDescription>, std::string> bus = BusFromOptions(options.bus);
  if (!bus) {
    return Fail(context, kExitUsageError, bus.error());
  }
  // *bus may itself be an empty optional: no bus was described, and the slots are then not judged.
  const Outcome<BusAssignments, std::string> parsed =
      ParseAssignmentsForBus(options.assignments, ComputeBitRateTable(), *bus, options.force);
  if (!parsed) {
    return Fail(context, kExitUsageError, parsed.error());
  }
  // Printed once here, not again for each port.
  for (const std::string& note : parsed->notes) {
    Note(context, note);
  }
  const std::vector<SlotAssignment>& assignments = parsed->assignments;
  std::optional<ListenMode> listen;
  // Without --listen the optional stays empty, which differs from a mode with both channels off:
  // empty asks for no change.
  if (!options.listen.empty()) {
    const Outcome<ListenMode, std::string> mode = ParseListenModes(options.listen);
    if (!mode) {
      return Fail(context, kExitUsageError, mode.error());
    }
    listen = *mode;
  }
  if (assignments.empty() && !listen) {
    return Fail(context, kExitUsageError, "config set needs SLOT=RATE@SP assignments or --listen");
  }
  // Checked before any port is opened, so that an unusable record file stops the command before a
  // write and not after it.
  if (const Outcome<Done, std::string> appendable = CheckRecordFile(options.record); !appendable) {
    return Fail(context, kExitUsageError, appendable.error());
  }
  // A bus judgement says more than the rate warning, and says it as a refusal.
  const bool warn_rates = !*bus;
  const ConfigRecording recording{options.record, &tool, "config set"};
  return RunOnEachPort(tool, [&](const CommandContext& port_context, SerialPort& port) {
    return RunConfigSet(port_context, port, assignments, listen, options.dry_run,
                        parsed->codes_given, warn_rates, recording);
  });
}

}  // namespace

// Builds the request that ChangeConfig saves with, adding the interrupt test and tarvelctl's own
// wording to what the caller decides.
SaveRequest SaveRequestOf(std::function<RepeaterConfig(const RepeaterConfig&)> change,
                          const std::array<bool, kSlotCount>& codes_given, bool dry_run) {
  SaveRequest request;
  request.wanted = std::move(change);
  request.codes_given = codes_given;
  request.dry_run = dry_run;
  request.stop_requested = InterruptRequested;
  request.words = CommandLineSlotWords();
  return request;
}

// Returns Done when the command may go on, or the exit status once the failure has been printed,
// so a caller only passes the status on. The first switch ends the outcomes where nothing more
// should be said or asked; the notes and the other outcomes follow.
Step ReportSave(const CommandContext& context, const SaveResult& saved) {
  // How tarvelctl's user sees what the repeater holds after a write that may not have taken.
  const std::string look_again = "run tarvelctl -p " + context.port + " config";
  // Tells an exchange broken off by an interrupt from one that failed by itself; the two end with
  // different exit statuses.
  const bool stopped = saved.fault.failure == Failure::kStopped;
  switch (saved.outcome) {
    case SaveOutcome::kReadFailed:
      if (stopped) {
        return Reported{Fail(context, kExitInterrupted, "interrupted; nothing was written")};
      }
      return Reported{CommunicationFailure(context, "no valid reply to reading the configuration",
                                           saved.fault)};
    case SaveOutcome::kStopped:
      return Reported{Fail(context, kExitInterrupted, "interrupted; nothing was written")};
    case SaveOutcome::kNotWritten:
    case SaveOutcome::kUnknown:
      if (stopped) {
        // Said at once: another exchange now could make the operator wait for a repeater that
        // has stopped answering.
        return Reported{Fail(context, kExitInterrupted, WriteFailureText(saved.write, look_again))};
      }
      // Without an interrupt these two go on to the notes and are reported as communication
      // failures in the second switch.
      break;
    default:
      break;
  }
  for (const std::string& note : saved.notes) {
    Note(context, note);
  }
  switch (saved.outcome) {
    case SaveOutcome::kWritten:
      // The read-back decides, not the acknowledgement: a lost reply is mentioned, but the write
      // still counts as a success.
      if (!saved.write.acknowledged) {
        context.err << "tarvelctl: the acknowledgement of the write was lost, but the read-back "
                       "shows the configuration written\n"
                    << std::flush;
      }
      return Done{};
    case SaveOutcome::kDiffers:
      // The configuration found goes to the error stream as text, and with JSON output it is left
      // out.
      if (!context.json) {
        context.err << "Read back:\n" << ConfigReport(saved.write.stored, false, context.port);
      }
      return Reported{
          Fail(context, kExitCommunicationFailure, WriteFailureText(saved.write, look_again))};
    case SaveOutcome::kNotWritten:
    case SaveOutcome::kUnknown:
      return Reported{CommunicationFailure(context, WriteFailureText(saved.write, look_again))};
    // Planned and unchanged saves arrive here and are no failure.
    default:
      return Done{};
  }
}

void PrintRateWarnings(const CommandContext& context, const SaveResult& saved,
                       const std::array<bool, kSlotCount>& warn) {
  // Other outcomes put no new rate into a slot, so there is nothing to warn about.
  if (saved.outcome != SaveOutcome::kWritten && saved.outcome != SaveOutcome::kPlanned) {
    return;
  }
  std::vector<SlotAssignment> written;
  // Compares held with planned, so a slot named on the command line that stays as it was gives no
  // warning.
  for (const SlotAssignment& slot : ChangedSlots(saved.held, saved.plan.config)) {
    if (warn[static_cast<std::size_t>(slot.slot - 1)]) {
      written.push_back(slot);
    }
  }
  for (const std::string& warning : RateWarnings(written)) {
    context.err << "tarvelctl: warning: " << warning << '\n';
  }
}

int RunConfigShow(const CommandContext& context, SerialPort& port,
                  const std::optional<BusDescription>& bus) {
  const Outcome<RepeaterConfig> config = LoadConfig(port);
  if (!config) {
    return CommunicationFailure(context, "no valid reply to reading the configuration",
                                config.fault());
  }
  // An interrupt during the reading ends the command here, before anything is printed.
  if (const Step going_on = CheckInterrupted(context); !going_on) {
    return going_on.error().exit_status;
  }
  context.out << ConfigReport(*config, context.json, context.port, ConfigAction::kRead, bus,
                              context.out_columns);
  return kExitSuccess;
}

int RunConfigSet(const CommandContext& context, SerialPort& port,
                 std::span<const SlotAssignment> assignments, std::optional<ListenMode> listen,
                 bool dry_run, const std::array<bool, kSlotCount>& codes_given, bool warn_rates,
                 const ConfigRecording& recording) {
  // Slots not named stay false. With a bus described warn_rates is false, and no slot is warned
  // about.
  std::array<bool, kSlotCount> warn{};
  for (const SlotAssignment& assignment : assignments) {
    warn[static_cast<std::size_t>(assignment.slot - 1)] = warn_rates;
  }
  // The change starts from what this repeater holds, so the same arguments can be applied to
  // several repeaters with different settings. The references captured stay valid because the save
  // is over when ChangeConfig returns.
  return ChangeConfig(
      context, port,
      [&](const RepeaterConfig& current) { return ApplyChanges(current, assignments, listen); },
      codes_given, dry_run, warn, recording);
}

int RunConfigDefault(const CommandContext& context, SerialPort& port, bool dry_run) {
  // The default is a set of codes, not only a rate: every slot gets exactly them.
  std::array<bool, kSlotCount> codes_given{};
  codes_given.fill(true);
  // The configuration held is ignored, and the empty array turns the rate warnings off.
  return ChangeConfig(
      context, port, [](const RepeaterConfig&) { return DefaultConfig(); }, codes_given, dry_run,
      {}, ConfigRecording{});
}

void SetupConfigCommand(CLI::App& app, Tool& tool) {
  CLI::App* config = app.add_subcommand("config", "read the six bit-rate slots and listen flags");
  // Zero subcommands must be allowed, or "config" alone could not show the slots.
  config->require_subcommand(0, 1);

  SetupConfigFileCommands(*config, tool);

  // CLI11 keeps references to these fields and runs the callback after this function has returned.
  // The shared pointer captured by the callback keeps them alive; tool is captured by reference
  // and must outlive the parsing.
  auto set_options = std::make_shared<ConfigSetOptions>();
  CLI::App* set =
      config->add_subcommand("set", "change slots (SLOT=RATE@SP, e.g. 1=500@75) or listen mode");
  set->add_option("assignments", set_options->assignments,
                  "SLOT=RATE@SAMPLE_POINT, slots 1 to 6 (1=500k@87.5, 2=1M@75)");
  // Each --listen takes exactly one value and may be repeated. In "--listen can0 1=500@75" the
  // second word therefore remains an assignment and is not taken as another listen mode.
  set->add_option("--listen", set_options->listen, "listen mode: can0, can1 or none (off)")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  set->add_flag("-n,--dry-run", set_options->dry_run, "read and show the changes, write nothing");
  AddBusOptions(*set, set_options->bus);
  set->add_flag("--force", set_options->force, "write a slot that does not suit the bus described");
  AddRecordOptions(*set, set_options->record);
  set->callback([&tool, set_options] { tool.exit_status = ConfigSetAction(tool, *set_options); });

  auto default_dry_run = std::make_shared<bool>(false);
  CLI::App* restore = config->add_subcommand(
      "default", "set every slot to 250 kbit/s at 75 % and both listen modes off");
  restore->add_flag("-n,--dry-run", *default_dry_run, "read and show the changes, write nothing");
  restore->callback([&tool, default_dry_run] {
    tool.exit_status = RunOnEachPort(tool, [&](const CommandContext& context, SerialPort& port) {
      return RunConfigDefault(context, port, *default_dry_run);
    });
  });

  auto show_bus = std::make_shared<BusOptions>();
  // These belong to "config" alone and are separate from the bus options of "set", which has its
  // own.
  AddBusOptions(*config, *show_bus);
  // Runs after a nested command's action as well: only the bare `config` shows the slots.
  config->callback([&tool, config, show_bus] {
    // Returning here also keeps the exit status that the nested command has set.
    if (!config->get_subcommands().empty()) {
      return;
    }
    // Read before the ports are opened, so a bad figure is refused once and no repeater is asked.
    const Outcome<std::optional<BusDescription>, std::string> bus = BusFromOptions(*show_bus);
    if (!bus) {
      tool.exit_status = Fail(tool.Context(), kExitUsageError, bus.error());
      return;
    }
    tool.exit_status = RunOnEachPort(tool, [&](const CommandContext& context, SerialPort& port) {
      return RunConfigShow(context, port, *bus);
    });
  });
}

}  // namespace tarvel::cli
