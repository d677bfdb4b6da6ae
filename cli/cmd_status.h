// tarvelctl status: the twelve status counters.
#pragma once

#include "cli/command_context.h"

namespace tarvel::cli {

int RunStatus(const CommandContext& context, SerialPort& port);

}  // namespace tarvel::cli
