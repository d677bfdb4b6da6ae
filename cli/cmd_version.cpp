#include "cli/cmd_version.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"

namespace tarvel::cli {

int RunVersion(const CommandContext& context, SerialPort& port) {
  FirmwareVersion version;
  if (!ReadFirmwareVersion(port, version)) {
    return CommunicationFailure(context, "no valid reply to the version request");
  }
  if (const std::optional<int> interrupted = CheckInterrupted(context)) {
    return *interrupted;
  }
  context.out << VersionReport(version, context.json, context.port);
  return kExitSuccess;
}

void SetupVersionCommand(CLI::App& app, Tool& tool) {
  CLI::App* version = app.add_subcommand("version", "read the firmware version");
  version->callback([&tool] {
    const CommandContext context = tool.Context();
    tool.exit_status =
        WithOpenPort(context, [&](SerialPort& port) { return RunVersion(context, port); });
  });
}

}  // namespace tarvel::cli
