// One run of tarvelctl on a command line: the command line built from the subcommands' setups,
// parsed, the chosen action run, and every outcome (parse errors, help, exceptions) turned into
// an exit status. main() gives it the process's streams; tests give it string streams.
#pragma once

#include "cli/command_context.h"

namespace tarvel::cli {

// argv[0] is the program name. Never throws.
int RunTool(int argc, const char* const* argv, Tool& tool);

// After the run: a result that could not be written out (a full disk, a closed pipe) is a
// failure, exit status 1, unless the run had already failed otherwise.
int FinishOutput(Tool& tool, int exit_status);

}  // namespace tarvel::cli
