// tarvelctl config: show the six bit-rate slots and listen flags; `config set` changes some of
// them, `config default` restores the power-on values. Every change is read back to check it.
#pragma once

#include <optional>
#include <span>

#include "cli/command_context.h"
#include "cli/slot_assignment.h"

namespace tarvel::cli {

int RunConfigShow(const CommandContext& context, SerialPort& port);
// Writes wanted and reads it back into stored: kExitSuccess when the repeater holds it, else the
// status of the failure, which has been reported.
int WriteAndReadBack(const CommandContext& context, SerialPort& port, const RepeaterConfig& wanted,
                     RepeaterConfig& stored);
// Reads the configuration, applies the changes, writes it and reads it back to check it; a dry
// run shows the changes and writes nothing.
int RunConfigSet(const CommandContext& context, SerialPort& port,
                 std::span<const SlotAssignment> assignments, std::optional<ListenMode> listen,
                 bool dry_run = false);
int RunConfigDefault(const CommandContext& context, SerialPort& port, bool dry_run = false);

}  // namespace tarvel::cli
