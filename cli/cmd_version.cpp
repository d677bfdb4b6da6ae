/*
 * Asks the repeater for its firmware version, prints the report on out, and hands the exit status
 * of the run over the ports to tool.exit_status.
 */
#include "cli/cmd_version.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/port_runner.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"

namespace tarvel::cli {

int RunVersion(const CommandContext& context, SerialPort& port) {
  const Outcome<FirmwareVersion> version = ReadFirmwareVersion(port);
  if (!version) {
    return CommunicationFailure(context, "no valid reply to the version request", version.fault());
  }
  // Ctrl-C may also come after a complete reply; the run then ends as interrupted and prints no
  // version.
  if (const Step going_on = CheckInterrupted(context); !going_on) {
    return going_on.error().exit_status;
  }
  context.out << VersionReport(*version, context.json, context.port);
  return kExitSuccess;
}

void SetupVersionCommand(CLI::App& app, Tool& tool) {
  CLI::App* version = app.add_subcommand("version", "read the firmware version");
  version->callback([&tool] { tool.exit_status = RunOnEachPort(tool, RunVersion); });
}

}  // namespace tarvel::cli
