#include "cli/cmd_config_file.h"

#include <CLI/CLI.hpp>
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
#include "cli/json_writer.h"
#include "cli/port_runner.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"
#include "operations/config_change.h"
#include "operations/config_write.h"

namespace tarvel::cli {
namespace {

struct FileOptions {
  std::string path;
  bool dry_run = false;
  BusOptions bus;
  bool force = false;
};

// The bus each slot serves: the one the options describe for every slot, else the document's.
std::array<std::optional<BusDescription>, kSlotCount> SlotBuses(
    const std::optional<BusDescription>& described, const std::vector<DocumentBus>& buses) {
  std::array<std::optional<BusDescription>, kSlotCount> slot_buses;
  for (const DocumentBus& bus : buses) {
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
  const Checked<std::optional<BusDescription>> bus = BusFromOptions(options.bus);
  if (!bus.value) {
    return Fail(tool.Context(), kExitUsageError, bus.error);
  }
  std::vector<DocumentBus> buses;
  if (*bus.value) {
    buses.push_back({{1, 2, 3, 4, 5, 6}, **bus.value});
  }
  const PortNames ports = ResolvePorts(tool);
  if (ports.refused == kExitSuccess && ports.names.size() > 1) {
    return Fail(tool.Context(), kExitUsageError, "config export reads one repeater; name one port");
  }
  return RunOnEachPort(tool, ports, [&](const CommandContext& context, SerialPort& port) {
    return RunConfigExport(context, port, options.path, buses);
  });
}

// The file is checked before any port is opened; a refused file writes nothing anywhere.
int ApplyAction(const Tool& tool, const FileOptions& options) {
  const CommandContext context = tool.Context();
  const Checked<std::string> text = ReadTextFile("configuration file", options.path);
  if (!text.value) {
    return Fail(context, kExitUsageError, text.error);
  }
  const ParsedConfigDocument parsed = ParseConfigDocument(*text.value, ComputeBitRateTable());
  if (!parsed.config) {
    const std::string line =
        parsed.error_line > 0 ? ":" + std::to_string(parsed.error_line) : std::string();
    return Fail(context, kExitUsageError, options.path + line + ": " + parsed.error);
  }
  const Checked<std::optional<BusDescription>> described = BusFromOptions(options.bus);
  if (!described.value) {
    return Fail(context, kExitUsageError, described.error);
  }
  const auto slot_buses = SlotBuses(*described.value, parsed.buses);
  std::array<bool, kSlotCount> warn_rates{};
  for (int s = 0; s < kSlotCount; ++s) {
    const BitTiming& timing = parsed.config->slots[static_cast<std::size_t>(s)];
    const std::optional<BusDescription>& bus = slot_buses[static_cast<std::size_t>(s)];
    if (!bus) {
      // A slot judged against its bus needs no warning about its rate: the judgement says more.
      warn_rates[static_cast<std::size_t>(s)] = true;
      continue;
    }
    if (const std::optional<std::string> misfit = SlotMisfit(s + 1, timing, *bus)) {
      if (!options.force) {
        return Fail(context, kExitUsageError, options.path + ": " + MisfitRefusal(*misfit));
      }
      Note(context, *misfit + " (written: --force)");
    }
  }
  return RunOnEachPort(tool, [&](const CommandContext& port_context, SerialPort& port) {
    return RunConfigApply(port_context, port, *parsed.config, parsed.codes_given, options.dry_run,
                          warn_rates);
  });
}

}  // namespace

int RunConfigExport(const CommandContext& context, SerialPort& port, const std::string& path,
                    const std::vector<DocumentBus>& buses) {
  const Outcome<RepeaterConfig> config = LoadConfig(port);
  if (!config) {
    return CommunicationFailure(context, "no valid reply to reading the configuration",
                                config.fault());
  }
  const std::string document = ConfigDocumentText(*config, buses);
  if (path == "-") {
    context.out << document << std::flush;
    return kExitSuccess;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << document;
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
                   const std::array<bool, kSlotCount>& warn_rates) {
  const SaveResult saved = SaveConfiguration(
      port,
      SaveRequestOf([&wanted](const RepeaterConfig&) { return wanted; }, codes_given, dry_run));
  if (const std::optional<int> failed = ReportSave(context, saved)) {
    return *failed;
  }
  PrintRateWarnings(context, saved, warn_rates);
  context.out << ChangesReport(ChangeRows(saved.held, saved.plan.config), dry_run,
                               saved.outcome == SaveOutcome::kWritten, context.json, context.port);
  return kExitSuccess;
}

void SetupConfigFileCommands(CLI::App& config, Tool& tool) {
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
  apply->callback([&tool, apply_options] { tool.exit_status = ApplyAction(tool, *apply_options); });
}

}  // namespace tarvel::cli
