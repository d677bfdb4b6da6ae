// tarvelctl config export FILE / config apply FILE [--dry-run]: the configuration kept in a file
// (cli/config_document.h) between runs and boards.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cmd_config.h"
#include "cli/command_context.h"
#include "cli/config_document.h"
#include "device/repeater_config.h"
#include "link/outcome.h"

namespace tarvel::cli {

// Reads the repeater's configuration and writes it as a document to path ("-": standard output),
// with the buses its slots serve when there are any.
int RunConfigExport(const CommandContext& context, SerialPort& port, const std::string& path,
                    const std::vector<DocumentBus>& buses = {});

// Reads the repeater, shows what would change to make it hold wanted, and unless dry_run writes
// it (only when something differs) and reads it back to check it. A slot that already runs the
// wanted rate and sample point is left alone unless codes_given names it.
// The slots of warn_rates get the rate warning where they are written.
int RunConfigApply(const CommandContext& context, SerialPort& port, const RepeaterConfig& wanted,
                   const std::array<bool, kSlotCount>& codes_given, bool dry_run,
                   const std::array<bool, kSlotCount>& warn_rates = {},
                   const ConfigRecording& recording = {});

// The configuration a unit had before the run that a record file's line records, as a config
// document's text: the line `line` (1-based) when given, else the last record of the unit `unit`
// (its USB serial number, id, port or by-id name), else the file's only record. Refused, with
// the reason, when there is no such line or it holds no configuration.
Outcome<std::string, std::string> ConfigBeforeOfRecord(std::string_view records, int line,
                                                       const std::string& unit);

}  // namespace tarvel::cli
