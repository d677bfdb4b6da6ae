#include "cli/cmd_status.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"

namespace tarvel::cli {

int RunStatus(const CommandContext& context, SerialPort& port) {
  StatusCounters counters;
  if (!ReadStatusCounters(port, counters)) {
    return CommunicationFailure(context, "no valid reply to the status request");
  }
  if (const std::optional<int> interrupted = CheckInterrupted(context)) {
    return *interrupted;
  }
  context.out << CountersReport(counters, context.json, context.port);
  return kExitSuccess;
}

void SetupStatusCommand(CLI::App& app, Tool& tool) {
  CLI::App* status = app.add_subcommand("status", "read the twelve status counters");
  status->callback([&tool] {
    const CommandContext context = tool.Context();
    tool.exit_status =
        WithOpenPort(context, [&](SerialPort& port) { return RunStatus(context, port); });
  });
}

}  // namespace tarvel::cli
