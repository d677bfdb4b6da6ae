// tarvelctl config: show the six bit-rate slots and listen flags; `config set` changes some of
// them, `config default` restores the power-on values. Every change is read back to check it.
#pragma once

#include <optional>
#include <span>

#include "cli/command_context.h"
#include "cli/slot_assignment.h"

namespace tarvel::cli {

int RunConfigShow(const CommandContext& context, SerialPort& port);
// Reads the configuration, applies the changes, writes it and reads it back to check it.
int RunConfigSet(const CommandContext& context, SerialPort& port,
                 std::span<const SlotAssignment> assignments, std::optional<ListenMode> listen);
int RunConfigDefault(const CommandContext& context, SerialPort& port);

}  // namespace tarvel::cli
