// tarvelctl status: the twelve status counters.
#pragma once

#include "cli/command_context.h"

namespace tarvel::cli {

int RunStatus(const CommandContext& context, SerialPort& port);
// Reads the counters every interval_s seconds, count times (0: until Ctrl-C, which ends it with
// exit status 0), printing each read with its changes and rates.
int RunStatusWatch(const CommandContext& context, SerialPort& port, double interval_s, int count);

}  // namespace tarvel::cli
