// tarvelctl version: the repeater's firmware version.
#pragma once

#include "cli/command_context.h"

namespace tarvel::cli {

int RunVersion(const CommandContext& context, SerialPort& port);

}  // namespace tarvel::cli
