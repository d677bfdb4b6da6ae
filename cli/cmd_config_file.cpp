/*
 * Moves a whole repeater configuration between a unit and a JSON document, in both directions.
 * Exporting loads the configuration from one port and writes it with the buses its slots serve.
 * Applying turns the input, either a document or the earlier configuration held in a record file,
 * into one document text, parses it and judges each slot against its bus, all before a port is
 * opened. The result then goes to every chosen port through the shared save path, which also
 * handles the dry run and the recording. The setup function at the end binds the command line to
 * both actions and puts their result in the tool's exit status.
 */
#include "cli/cmd_config_file.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/bus_options.h"
#include "cli/bus_slots.h"
#include "cli/change_report.h"
#include "cli/cmd_config.h"
#include "cli/config_document.h"
#include "cli/file_text.h"
#include "cli/port_runner.h"
#include "cli/record_options.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"
#include "operations/config_change.h"
#include "operations/config_write.h"
#include "operations/json_writer.h"
#include "operations/trace_record.h"

namespace tarvel::cli {
namespace {

struct FileOptions {
  std::string path;
  bool dry_run = false;
  BusOptions bus;
  bool force = false;
  RecordOptions record;
  bool from_record = false;  // path is a record file
  // 0 means no line was chosen. The option's positive-number check keeps a user from giving 0, so
  // the two cases can't be confused.
  int line = 0;
  std::string unit;
};

// The bus each slot serves: the one the options describe for every slot, else the document's.
std::array<std::optional<BusDescription>, kSlotCount> SlotBuses(
    const std::optional<BusDescription>& described, const std::vector<DocumentBus>& buses) {
  std::array<std::optional<BusDescription>, kSlotCount> slot_buses;
  for (const DocumentBus& bus : buses) {
    // Slots count from 1 in a document and from 0 in the array, so slot 3 lands at index 2. The
    // numbers must already lie in 1 to kSlotCount, as the index is not checked here. If two buses
    // name the same slot, the later one stands.
    for (const int slot : bus.slots) {
      slot_buses[static_cast<std::size_t>(slot - 1)] = bus.bus;
    }
  }
  if (described) {
    slot_buses.fill(described);
  }
  return slot_buses;
}

// One repeater per file: a document holds one configuration.
int ExportAction(const Tool& tool, const FileOptions& options) {
  const Outcome<std::optional<BusDescription>, std::string> bus = BusFromOptions(options.bus);
  if (!bus) {
    return Fail(tool.Context(), kExitUsageError, bus.error());
  }
  std::vector<DocumentBus> buses;
  // The outcome holds an optional: *bus asks whether the options described a bus at all, **bus is
  // the description. Without one the list stays empty and the document is written with no buses.
  if (*bus) {
    buses.push_back({{1, 2, 3, 4, 5, 6}, **bus});
  }
  const PortNames ports = ResolvePorts(tool);
  // Several ports would each write to the same path and the last would replace the others. A
  // failed resolution is not handled here but passed on to RunOnEachPort.
  if (ports && ports->size() > 1) {
    return Fail(tool.Context(), kExitUsageError, "config export reads one repeater; name one port");
  }
  return RunOnEachPort(tool, ports, [&](const CommandContext& context, SerialPort& port) {
    return RunConfigExport(context, port, options.path, buses);
  });
}

// The file is checked before any port is opened; a refused file writes nothing anywhere.
int ApplyAction(const Tool& tool, const FileOptions& options) {
  const CommandContext context = tool.Context();
  Outcome<std::string, std::string> file = options.from_record
                                               ? ReadRecordFileText(options.path)
                                               : ReadTextFile("configuration file", options.path);
  if (!file) {
    return Fail(context, kExitUsageError, file.error());
  }
  // Checked once the file is read, but before its text is used: without --from-record these two
  // choices would otherwise be silently ignored.
  if (!options.from_record && (options.line != 0 || !options.unit.empty())) {
    return Fail(context, kExitUsageError, "--unit and --line choose a record: add --from-record");
  }
  std::string text = std::move(*file);
  if (options.from_record) {
    const Outcome<std::string, std::string> before =
        ConfigBeforeOfRecord(text, options.line, options.unit);
    if (!before) {
      return Fail(context, kExitUsageError, options.path + ": " + before.error());
    }
    // From here on a record's configuration takes the same route as a document read from disk,
    // including the parsing and the slot checks.
    text = *before;
  }
  if (const Outcome<Done, std::string> appendable = CheckRecordFile(options.record); !appendable) {
    return Fail(context, kExitUsageError, appendable.error());
  }
  const ParsedConfigDocument parsed = ParseConfigDocument(text, ComputeBitRateTable());
  if (!parsed) {
    return Fail(context, kExitUsageError, DocumentProblemText(options.path, parsed.error()));
  }
  const Outcome<std::optional<BusDescription>, std::string> described = BusFromOptions(options.bus);
  if (!described) {
    return Fail(context, kExitUsageError, described.error());
  }
  const auto slot_buses = SlotBuses(*described, parsed->buses);
  std::array<bool, kSlotCount> warn_rates{};
  for (int s = 0; s < kSlotCount; ++s) {
    const BitTiming& timing = parsed->config.slots[static_cast<std::size_t>(s)];
    const std::optional<BusDescription>& bus = slot_buses[static_cast<std::size_t>(s)];
    if (!bus) {
      // A slot judged against its bus needs no warning about its rate: the judgement says more.
      warn_rates[static_cast<std::size_t>(s)] = true;
      continue;
    }
    // The first slot that doesn't suit its bus ends the command unless --force is given. With it,
    // each misfit is noted and the loop goes on, so one run can note several slots.
    if (const Outcome<Done, std::string> suits = CheckSlotSuits(s + 1, timing, *bus); !suits) {
      if (!options.force) {
        return Fail(context, kExitUsageError, options.path + ": " + MisfitRefusal(suits.error()));
      }
      Note(context, suits.error() + " (written: --force)");
    }
  }
  // A configuration put back from a record is put back code for code.
  std::array<bool, kSlotCount> codes_given = parsed->codes_given;
  if (options.from_record) {
    // Otherwise a slot that already has the same rate and sample point would keep its present
    // codes, even where they differ from the recorded ones.
    codes_given.fill(true);
  }
  const ConfigRecording recording{options.record, &tool, "config apply"};
  return RunOnEachPort(tool, [&](const CommandContext& port_context, SerialPort& port) {
    return RunConfigApply(port_context, port, parsed->config, codes_given, options.dry_run,
                          warn_rates, recording);
  });
}

}  // namespace

int RunConfigExport(const CommandContext& context, SerialPort& port, const std::string& path,
                    const std::vector<DocumentBus>& buses) {
  // Read before the output is opened, so a repeater that doesn't answer leaves an existing file as
  // it was.
  const Outcome<RepeaterConfig> config = LoadConfig(port);
  if (!config) {
    return CommunicationFailure(context, "no valid reply to reading the configuration",
                                config.fault());
  }
  const std::string document = ConfigDocumentText(*config, buses);
  // Standard output gets the document alone, with no report or JSON status after it, so that it
  // can be piped straight into config apply.
  if (path == "-") {
    context.out << document << std::flush;
    return kExitSuccess;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << document;
  // Closing flushes what is still buffered, so the test below also catches a write that fails only
  // at the end, such as on a full disk.
  file.close();
  if (!file) {
    return Fail(context, kExitUsageError, "cannot write " + path);
  }
  if (context.json) {
    JsonWriter out;
    out.BeginObject()
        .Key("port")
        .String(context.port)
        .Key("file")
        .String(path)
        .Key("written")
        .Bool(true)
        .EndObject();
    context.out << out.str() << '\n';
  } else {
    context.out << "Exported to " << path << '\n'
                << ConfigReport(*config, false, context.port, ConfigAction::kRead,
                                buses.empty() ? std::nullopt : std::optional(buses.front().bus),
                                context.out_columns);
  }
  return kExitSuccess;
}

int RunConfigApply(const CommandContext& context, SerialPort& port, const RepeaterConfig& wanted,
                   const std::array<bool, kSlotCount>& codes_given, bool dry_run,
                   const std::array<bool, kSlotCount>& warn_rates,
                   const ConfigRecording& recording) {
  const RecordedSave recorded = SaveAndRecord(
      context, port,
      SaveRequestOf([&wanted](const RepeaterConfig&) { return wanted; }, codes_given, dry_run),
      recording);
  const SaveResult& saved = recorded.saved;
  const int record_status = recorded.record_status;
  if (const Step reported = ReportSave(context, saved); !reported) {
    // Both the save and the record may have failed; the numerically larger status is returned.
    return std::max(reported.error().exit_status, record_status);
  }
  PrintRateWarnings(context, saved, warn_rates);
  context.out << ChangesReport(ChangeRows(saved.held, saved.plan.config), dry_run,
                               saved.outcome == SaveOutcome::kWritten, context.json, context.port);
  return record_status;
}

Outcome<std::string, std::string> ConfigBeforeOfRecord(std::string_view records, int line,
                                                       const std::string& unit) {
  std::optional<TraceRecord> chosen;
  int chosen_line = 0;
  int count = 0;
  int number = 0;
  // Lines are cut off the front one at a time. With "a\nb" the first pass takes "a" and removes
  // two characters, the second finds no newline and takes "b". A final newline adds no empty line,
  // but blank lines in between do count in the numbering.
  while (!records.empty()) {
    ++number;
    const std::size_t end = records.find('\n');
    const std::string_view text = records.substr(0, end);
    records.remove_prefix(end == std::string_view::npos ? records.size() : end + 1);
    if (line != 0 && number != line) {
      continue;
    }
    ParsedRecord parsed = ParseRecordLine(text);
    if (!parsed) {
      // An unreadable line is an error only when it was asked for by number; in a search it is
      // skipped.
      if (line != 0) {
        return FailWith("line " + std::to_string(line) + " is no record (" + parsed.error() + ")");
      }
      continue;
    }
    const RecordUnit& u = parsed->unit;
    // One match among the four identifiers is enough. When a line is given too, both conditions
    // must hold.
    if (!unit.empty() && u.serial_number != unit && u.id != unit && u.port != unit &&
        u.by_id != unit) {
      continue;
    }
    ++count;
    // Each match replaces the one before, so a search by unit ends with its last record in file
    // order.
    chosen = std::move(*parsed);
    chosen_line = number;
  }
  if (!chosen) {
    return FailWith(line != 0       ? "no line " + std::to_string(line)
                    : !unit.empty() ? "no record of unit " + unit
                                    : "no record in the file");
  }
  // With neither choice given, two readable records are already ambiguous, and the last isn't
  // taken by default. With a unit, several matches are expected and pass.
  if (line == 0 && unit.empty() && count > 1) {
    return FailWith("holds " + std::to_string(count) +
                    " records: choose one with --unit ID or --line N");
  }
  if (!chosen->config_before) {
    return FailWith("the record on line " + std::to_string(chosen_line) +
                    " holds no configuration from before its run");
  }
  return ConfigDocumentText(*chosen->config_before);
}

void SetupConfigFileCommands(CLI::App& config, Tool& tool) {
  // The callbacks run during parsing, after this function has returned. Holding the shared pointer
  // in the callback keeps alive the fields that the options write into; a local object would be
  // gone by then. The tool is held by reference and must outlive the parse.
  auto export_options = std::make_shared<FileOptions>();
  CLI::App* exporter =
      config.add_subcommand("export", "write the repeater's configuration to a JSON file");
  exporter->add_option("file", export_options->path, "the file to write; - for standard output")
      ->required();
  AddBusOptions(*exporter, export_options->bus);
  exporter->callback(
      [&tool, export_options] { tool.exit_status = ExportAction(tool, *export_options); });

  auto apply_options = std::make_shared<FileOptions>();
  CLI::App* apply = config.add_subcommand(
      "apply", "show what a configuration file changes, write it and read it back");
  apply->add_option("file", apply_options->path, "a file that config export wrote; - for stdin")
      ->required();
  apply->add_flag("-n,--dry-run", apply_options->dry_run, "show the changes, write nothing");
  AddBusOptions(*apply, apply_options->bus);
  apply->add_flag("--force", apply_options->force,
                  "write slots that do not suit the bus they serve");
  apply->add_flag("--from-record", apply_options->from_record,
                  "the file is a record file: put back, code for code, the configuration the "
                  "unit had before the run it records");
  apply
      ->add_option("--unit", apply_options->unit,
                   "with --from-record: the last record of this unit (serial number, id, port)")
      ->type_name("ID");
  apply->add_option("--line", apply_options->line, "with --from-record: the record on line N")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  AddRecordOptions(*apply, apply_options->record);
  apply->callback([&tool, apply_options] { tool.exit_status = ApplyAction(tool, *apply_options); });
}

}  // namespace tarvel::cli
