// tarvelctl help [COMMAND...]: the same text as --help, for the tool or for one command.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_context.h"
#include "cli/subcommands.h"

namespace tarvel::cli {

void SetupHelpCommand(CLI::App& app, Tool& tool) {
  auto names = std::make_shared<std::vector<std::string>>();
  CLI::App* help = app.add_subcommand("help", "show this text, or the one of a command");
  help->add_option("command", *names, "a command, e.g. update or config set");
  // The names after help are its arguments, never commands to run.
  help->fallthrough(false);
  help->callback([&app, &tool, names] {
    const CLI::App* target = &app;
    std::string path = app.get_name();
    for (const std::string& name : *names) {
      const CLI::App* next = nullptr;
      for (const CLI::App* sub : target->get_subcommands([](const CLI::App*) { return true; })) {
        if (sub->get_name() == name && sub->get_name() != "help") {
          next = sub;
        }
      }
      if (next == nullptr) {
        tool.exit_status =
            Fail(tool.Context(), kExitUsageError, "no command '" + name + "' (see tarvelctl help)");
        return;
      }
      target = next;
      path += " " + name;
    }
    // Not target->help(): that shows the help of the command chosen on this line, help itself.
    tool.out << app.get_formatter()->make_help(target, path, CLI::AppFormatMode::Normal);
    tool.exit_status = kExitSuccess;
  });
}

}  // namespace tarvel::cli
