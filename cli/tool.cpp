#include "cli/tool.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "cli/subcommands.h"
#include "cli/suggestion.h"

namespace tarvel::cli {
namespace {

// Every command as typed, nested ones with their parent: "version", "config set".
void CollectCommands(const CLI::App& app, const std::string& prefix,
                     std::vector<std::string>& commands) {
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    const std::string name = prefix + sub->get_name();
    commands.push_back(name);
    CollectCommands(*sub, name + " ", commands);
  }
}

// A word that the command line left over where a command was expected, if any.
std::string UnknownWord(const CLI::App& app) {
  for (const std::string& word : app.remaining(true)) {
    if (!word.empty() && word[0] != '-') {
      return word;
    }
  }
  return {};
}

std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
  const std::string word = UnknownWord(app);
  if (word.empty()) {
    return std::string(error.what()) + " (see --help)";
  }
  std::vector<std::string> commands;
  CollectCommands(app, "", commands);
  const std::optional<std::string> nearest = NearestCommand(word, commands);
  if (nearest) {
    return "'" + word + "' is not a command; did you mean '" + *nearest + "'?";
  }
  std::string list;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    list += (list.empty() ? "" : ", ") + sub->get_name();
  }
  return "'" + word + "' is not a command; commands: " + list;
}

// --json counts for errors of the command line itself too, whether or not parsing got to it.
bool JsonAsked(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      break;
    }
    if (arg == "--json") {
      return true;
    }
  }
  return false;
}

int Parse(CLI::App& app, int argc, const char* const* argv, Tool& tool) {
  try {
    // The chosen subcommand's action runs inside parse, once the whole line is understood.
    app.parse(argc, argv);
    return tool.exit_status;
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      // --help and --version: their text on standard output.
      return app.exit(error, tool.out, tool.err);
    }
    tool.json = tool.json || JsonAsked(argc, argv);
    return Fail(tool.Context(), kExitUsageError, UsageMessage(app, error));
  }
}

}  // namespace

int RunTool(int argc, const char* const* argv, Tool& tool) {
  try {
    CLI::App app{"tarvelctl: reads and configures the two-channel CAN repeater over a serial line.",
                 "tarvelctl"};
    app.require_subcommand(1);
    // Global options are accepted after the command name as well ("tarvelctl version --json").
    app.fallthrough();
    app.set_version_flag("--version", std::string("tarvelctl ") + TARVEL_VERSION);
    app.add_option("-p,--port", tool.port, "serial port: /dev/ttyUSB0, COM12 ...")
        ->envname("TARVEL_PORT");
    app.add_flag("--json", tool.json, "print one JSON document on standard output");

    SetupPortsCommand(app, tool);
    SetupVersionCommand(app, tool);
    SetupStatusCommand(app, tool);
    SetupConfigCommand(app, tool);
    SetupTimingsCommand(app, tool);
    SetupUpdateCommand(app, tool);
    SetupHelpCommand(app, tool);
    return Parse(app, argc, argv, tool);
  } catch (const std::exception& error) {
    // Nothing the tool does should get here; if it does, it ends with a message, not an abort.
    return Fail(tool.Context(), kExitCommunicationFailure,
                std::string("internal error: ") + error.what());
  } catch (...) {
    return Fail(tool.Context(), kExitCommunicationFailure, "internal error");
  }
}

int FinishOutput(Tool& tool, int exit_status) {
  tool.out.flush();
  if (tool.out.good()) {
    return exit_status;
  }
  // The stream keeps no reason; the write that failed may lie long before this point.
  tool.err << "tarvelctl: cannot write the results to standard output\n" << std::flush;
  return exit_status == kExitSuccess ? kExitCommunicationFailure : exit_status;
}

}  // namespace tarvel::cli
