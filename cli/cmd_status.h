// tarvelctl status: the twelve status counters.
#pragma once

#include "cli/command_context.h"

namespace tarvel::cli {

int RunStatus(const CommandContext& context, SerialPort& port);
struct WatchPlan {
  double interval_s = 1;
  int count = 0;       // 0: until Ctrl-C, which ends the watch with exit status 0
  int max_missed = 0;  // missed reads in a row that end it with exit status 1; 0: none do
};
// Reads the counters every interval, printing each read with its changes and rates, or as
// missed when no valid reply came.
int RunStatusWatch(const CommandContext& context, SerialPort& port, const WatchPlan& plan);

}  // namespace tarvel::cli
