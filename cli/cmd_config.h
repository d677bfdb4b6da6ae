// tarvelctl config: show the six bit-rate slots and listen flags; `config set` changes some of
// them, `config default` restores the power-on values. Every change is read back to check it.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "cli/command_context.h"
#include "cli/slot_assignment.h"
#include "operations/config_write.h"

namespace tarvel::cli {

int RunConfigShow(const CommandContext& context, SerialPort& port);
// Reports a write that the read-back does not show written and gives its exit status; for a
// written one only notes a lost acknowledgement and gives kExitSuccess.
int ReportWrite(const CommandContext& context, const WriteResult& result);
// Reads the configuration, applies the changes, writes it and reads it back to check it; a dry
// run shows the changes and writes nothing.
int RunConfigSet(const CommandContext& context, SerialPort& port,
                 std::span<const SlotAssignment> assignments, std::optional<ListenMode> listen,
                 bool dry_run = false);
int RunConfigDefault(const CommandContext& context, SerialPort& port, bool dry_run = false);
// "tarvelctl: warning: ..." on err for each slot whose real rate is off its nominal one.
void PrintRateWarnings(const CommandContext& context, const std::vector<SlotAssignment>& slots);

}  // namespace tarvel::cli
