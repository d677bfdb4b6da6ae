// tarvelctl ports: the serial ports of this machine, named as -p takes them.
#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/command_context.h"
#include "cli/port_list.h"
#include "cli/report.h"
#include "cli/subcommands.h"

namespace tarvel::cli {

void SetupPortsCommand(CLI::App& app, Tool& tool) {
  CLI::App* ports = app.add_subcommand("ports", "list the serial ports");
  ports->callback([&tool] {
    tool.out << PortsReport(tool.list_ports(), tool.json);
    tool.exit_status = kExitSuccess;
  });
}

}  // namespace tarvel::cli
