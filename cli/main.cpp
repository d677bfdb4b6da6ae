// tarvelctl: the repeater's commands from a shell or a production line's scripts. main builds the
// command line, lets each subcommand register itself (cmd_*.cpp) and turns the outcome into the
// exit status.
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "cli/command_context.h"
#include "cli/exit_status.h"
#include "cli/subcommands.h"

namespace tarvel::cli {
namespace {

int Main(int argc, char** argv) {
  Tool tool{{}, false, false, false, std::cin, std::cout, std::cerr};
  CLI::App app{"tarvelctl: reads and configures the two-channel CAN repeater over a serial line."};
  app.require_subcommand(1);
  // Global options are accepted after the command name as well ("tarvelctl version --json").
  app.fallthrough();
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("tarvelctl: ") + e.what() + " (see --help)\n";
  });
  app.set_version_flag("--version", std::string("tarvelctl ") + TARVEL_VERSION);
  app.add_option("-p,--port", tool.ports,
                 "serial port: /dev/ttyUSB0, COM12, usb:VID[:PID], serial:NUMBER or id:TEXT; "
                 "repeat it to run on several ports at once")
      ->envname("TARVEL_PORT")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--every-match", tool.every_match,
               "run on every port a usb:, serial: or id: filter matches");
  app.add_flag("--trace", tool.trace,
               "write every frame sent and received to standard error, with times in ms");
  app.add_flag("--json", tool.json, "print one JSON document on standard output");

  SetupPortsCommand(app, tool);
  SetupVersionCommand(app, tool);
  SetupStatusCommand(app, tool);
  SetupConfigCommand(app, tool);
  SetupTimingsCommand(app, tool);
  SetupUpdateCommand(app, tool);

  try {
    // The chosen subcommand's action runs inside parse, once the whole line is understood.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitSuccess : kExitUsageError;
  }
  return tool.exit_status;
}

}  // namespace
}  // namespace tarvel::cli

int main(int argc, char** argv) {
  return tarvel::cli::Main(argc, argv);
}
