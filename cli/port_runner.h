// Runs one command on every port that -p names: in this thread for one port, on one worker
// thread per port for several, each worker with its own SerialPort, progress and trace. With
// several ports, text lines are led by "PORT: ", and --json prints one document with one result
// per port once all have ended. The exit status is the highest of the ports'; a port that fails
// does not stop the others. While it runs, Ctrl-C only sets the flag that commands look at.
#pragma once

#include <functional>

#include "cli/command_context.h"

namespace tarvel::cli {

using PortAction = std::function<int(const CommandContext& context, SerialPort& port)>;

// The device names tool.ports stands for (filters resolved against the system's list), or the
// refusal, reported.
using PortNames = Outcome<std::vector<std::string>, Reported>;
PortNames ResolvePorts(const Tool& tool);

int RunOnEachPort(const Tool& tool, const PortAction& action);
// The same on ports resolved already.
int RunOnEachPort(const Tool& tool, const PortNames& ports, const PortAction& action);

}  // namespace tarvel::cli
