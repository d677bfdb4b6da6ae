// tarvelctl: the repeater's commands from a shell or a production line's scripts. Each subcommand
// sets itself up in its cmd_*.cpp; RunTool builds the command line from them and turns every
// outcome into the exit status.
#include <cstdio>
#include <iostream>

#include "cli/command_context.h"
#include "cli/terminal.h"
#include "cli/tool.h"
#ifdef TARVEL_EXPORTER
#include "cli/exporter/cmd_exporter.h"
#endif

int main(int argc, char** argv) {
  try {
    tarvel::cli::PrepareStandardStreams();
    tarvel::cli::Tool tool{{}, false, std::cin, std::cout, std::cerr};
    tool.err_columns = tarvel::cli::StandardErrorColumns();
    tool.out_columns = tarvel::cli::StandardOutputColumns();
#ifdef TARVEL_EXPORTER
    tool.more_commands.push_back(tarvel::cli::SetupExporterCommand);
#endif
    const int exit_status = tarvel::cli::RunTool(argc, argv, tool);
    return tarvel::cli::FinishOutput(tool, exit_status);
  } catch (...) {
    // Not even the streams could be used: one last line, never an abort.
    std::fputs("tarvelctl: internal error\n", stderr);
    return 1;
  }
}
