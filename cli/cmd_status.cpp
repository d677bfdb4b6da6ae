#include "cli/cmd_status.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/port_runner.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"

namespace tarvel::cli {

int RunStatus(const CommandContext& context, SerialPort& port) {
  StatusCounters counters;
  if (!ReadStatusCounters(port, counters)) {
    return CommunicationFailure(context, "no valid reply to the status request");
  }
  context.out << CountersReport(counters, context.json);
  return kExitSuccess;
}

void SetupStatusCommand(CLI::App& app, Tool& tool) {
  CLI::App* status = app.add_subcommand("status", "read the twelve status counters");
  status->callback([&tool] { tool.exit_status = RunOnEachPort(tool, RunStatus); });
}

}  // namespace tarvel::cli
