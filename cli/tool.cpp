#include "cli/tool.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/exit_status.h"
#include "cli/option_words.h"
#include "cli/subcommands.h"
#include "cli/suggestion.h"
#include "cli/terminal.h"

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

// The first word the command line left over that starts (or does not start) with '-'.
std::string LeftOver(const CLI::App& app, bool option) {
  for (const std::string& word : app.remaining(true)) {
    if (!word.empty() && (word[0] == '-') == option) {
      return word;
    }
  }
  return {};
}

// The command the line chose, deepest first: "config set" rather than "config".
const CLI::App* ChosenCommand(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? &app : ChosenCommand(*chosen.front());
}

// The options the chosen command takes: its own and, through fallthrough, its parents'.
std::vector<std::string> OptionNames(const CLI::App& chosen) {
  std::vector<std::string> names;
  for (const CLI::App* app = &chosen; app != nullptr; app = app->get_parent()) {
    for (const CLI::Option* option : app->get_options()) {
      for (const std::string& name : option->get_lnames()) {
        names.push_back("--" + name);
      }
      for (const std::string& name : option->get_snames()) {
        names.push_back("-" + name);
      }
    }
  }
  return names;
}

// "tarvelctl config default": how the command is typed.
std::string CommandLine(const CLI::App& chosen) {
  std::string line = "tarvelctl";
  for (const CLI::App* command = &chosen; command->get_parent() != nullptr;
       command = command->get_parent()) {
    line.insert(9, " " + command->get_name());
  }
  return line;
}

std::string UnknownOptionMessage(const CLI::App& app, const std::string& option) {
  // "--wach=1" is the option "--wach".
  const std::string name = option.substr(0, option.find('='));
  const CLI::App* chosen = ChosenCommand(app);
  const std::optional<std::string> nearest = NearestCommand(name, OptionNames(*chosen));
  if (nearest && *nearest == name) {
    // The command takes it, but it stood before the command's name, where it is not read.
    return "option '" + name + "' goes after the command: " + CommandLine(*chosen) + " " + name +
           " ...";
  }
  if (nearest) {
    return "unknown option '" + name + "'; did you mean '" + *nearest + "'?";
  }
  return "unknown option '" + name + "' (see " + CommandLine(*chosen) + " --help)";
}

// The names an error of the command line library begins with ("--watch: ..."), its text after
// them; nothing when the text does not start with a name.
std::pair<std::string, std::string> NameAndRest(const std::string& text, std::string_view after) {
  const std::size_t at = text.find(after);
  if (at == std::string::npos || at == 0) {
    return {};
  }
  return {text.substr(0, at), text.substr(at + after.size())};
}

// The long name of an option as the library names it ("-q,--quiet" or "--quiet": "--quiet").
std::string LongName(std::string name) {
  if (const std::size_t comma = name.rfind(','); comma != std::string::npos) {
    name = name.substr(comma + 1);
  }
  return name;
}

// The library's errors of a line that names only known commands and options, in tarvelctl's
// words: a value missing or given twice, an option without the one it goes with, two that do not
// go together, a command or file left out.
std::string ParseErrorWords(const CLI::App& app, const CLI::ParseError& error) {
  const std::string text = error.what();
  const std::string name = error.get_name();
  const CLI::App* chosen = ChosenCommand(app);
  const std::string help = " (see " + CommandLine(*chosen) + " --help)";
  if (name == "RequiredError" && text.starts_with("A subcommand")) {
    std::string list;
    for (const CLI::App* sub : chosen->get_subcommands([](const CLI::App*) { return true; })) {
      list += (list.empty() ? "" : ", ") + sub->get_name();
    }
    return "no command given; commands: " + list + " (tarvelctl help COMMAND says more)";
  }
  if (name == "RequiredError") {
    if (const auto [what, rest] = NameAndRest(text, " is required"); !what.empty()) {
      const CLI::Option* option = chosen->get_option_no_throw(what);
      // "config apply needs its file: a file that config export wrote; - for stdin".
      return CommandLine(*chosen).substr(10) + " needs its " + what +
             (option ? ": " + option->get_description() : help);
    }
  }
  if (name == "ArgumentMismatch") {
    if (const auto [option, rest] = NameAndRest(text, ": "); !option.empty()) {
      const std::string long_name = LongName(option);
      if (rest.starts_with("At Most")) {
        return long_name + " is given more than once; give it once";
      }
      const std::string takes = OptionTakes(long_name);
      return long_name + " needs a value" + (takes.empty() ? help : ": " + takes);
    }
  }
  if (name == "RequiresError") {
    if (const auto [option, other] = NameAndRest(text, " requires "); !option.empty()) {
      return LongName(option) + " works only with " + LongName(other) + help;
    }
  }
  if (name == "ExcludesError") {
    if (const auto [option, other] = NameAndRest(text, " excludes "); !option.empty()) {
      return LongName(option) + " and " + LongName(other) + " do not go together; give one of them";
    }
  }
  return "the command line is not understood: " + text + help;
}

std::string UsageMessage(const CLI::App& app, const CLI::ParseError& error) {
  // An unknown option comes first: the words after it are its value, not commands.
  if (const std::string option = LeftOver(app, true); !option.empty()) {
    return UnknownOptionMessage(app, option);
  }
  const std::string word = LeftOver(app, false);
  if (word.empty()) {
    return ParseErrorWords(app, error);
  }
  std::vector<std::string> commands;
  CollectCommands(app, "", commands);
  const std::optional<std::string> nearest = NearestCommand(word, commands);
  if (nearest) {
    return "'" + word + "' is not a command; did you mean '" + *nearest + "'?";
  }
  if (const CLI::App* chosen = ChosenCommand(app); chosen->get_option_no_throw("--image")) {
    // "tarvelctl update repeater.bin": the file is named by its option.
    return "'" + word +
           "' is not a command; name the image file with --image: " + CommandLine(*chosen) +
           " --image " + word;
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
    app.add_option("-p,--port", tool.ports,
                   "serial port: /dev/ttyUSB0, COM12, usb:VID[:PID], serial:NUMBER or id:TEXT; "
                   "repeat it to run on several ports at once")
        ->envname("TARVEL_PORT")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--every-match", tool.every_match,
                 "run on every port a usb:, serial: or id: filter matches");
    app.add_flag("--trace", tool.trace,
                 "write every frame sent and received to standard error, decoded, with times in "
                 "ms and the start of each frame's bytes");
    CLI::Option* quiet = app.add_flag("-q,--quiet", tool.quiet,
                                      "print errors and results only, no progress or notes");
    app.add_flag("-v,--verbose", tool.verbose,
                 "show each exchange with the repeater (as --trace, without the bytes); -vv: "
                 "with every byte")
        ->excludes(quiet);
    app.add_flag("--json", tool.json, "print one JSON document on standard output");

    SetupPortsCommand(app, tool);
    SetupVersionCommand(app, tool);
    SetupStatusCommand(app, tool);
    SetupDiagnoseCommand(app, tool);
    SetupConfigCommand(app, tool);
    SetupTimingsCommand(app, tool);
    SetupUpdateCommand(app, tool);
    SetupStationCommand(app, tool);
    SetupImageCommand(app, tool);
    SetupRecordsCommand(app, tool);
    for (void (*setup)(CLI::App&, Tool&) : tool.more_commands) {
      setup(app, tool);
    }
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
  // A reader that stopped reading (tarvelctl timings | head -1) had what it wanted.
  if (StandardOutputReaderGone()) {
    EndAsClosedPipe();
    return exit_status;
  }
  // The stream keeps no reason; the write that failed may lie long before this point.
  tool.err << "tarvelctl: cannot write the results to standard output\n" << std::flush;
  return exit_status == kExitSuccess ? kExitCommunicationFailure : exit_status;
}

}  // namespace tarvel::cli
