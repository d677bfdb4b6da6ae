// The setup of each tarvelctl subcommand: its options and the action that runs when the command
// line names it. Each lives in its own cmd_*.cpp; the action writes its result into
// tool.exit_status.
#pragma once

namespace CLI {
class App;
}

namespace tarvel::cli {

struct Tool;

void SetupPortsCommand(CLI::App& app, Tool& tool);
void SetupVersionCommand(CLI::App& app, Tool& tool);
void SetupStatusCommand(CLI::App& app, Tool& tool);
void SetupDiagnoseCommand(CLI::App& app, Tool& tool);
void SetupConfigCommand(CLI::App& app, Tool& tool);
// config export and config apply, under the config command.
void SetupConfigFileCommands(CLI::App& config, Tool& tool);
void SetupTimingsCommand(CLI::App& app, Tool& tool);
void SetupUpdateCommand(CLI::App& app, Tool& tool);
// image manifest FILE --version X.Y.
void SetupImageCommand(CLI::App& app, Tool& tool);
// records FILE: a record file summed up.
void SetupRecordsCommand(CLI::App& app, Tool& tool);
// station PROFILE: units one after another, each written, verified and recorded.
void SetupStationCommand(CLI::App& app, Tool& tool);
// help [COMMAND...]: the --help text of the tool or of one of its commands.
void SetupHelpCommand(CLI::App& app, Tool& tool);

}  // namespace tarvel::cli
