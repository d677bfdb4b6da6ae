// What a configuration write changes, in tarvelctl's words: the operations layer decides what
// differs, this names the slots and rates the way every other tarvelctl text does.
#pragma once

#include <string>
#include <vector>

#include "device/repeater_config.h"
#include "operations/config_change.h"
#include "operations/config_save.h"

namespace tarvel::cli {

// The changes from current to planned: "slot 2: 250 kbit/s at 75 % (codes 15/3/3/2) -> ...",
// "CAN1 listen mode: off -> on".
std::vector<ConfigChange> ChangeRows(const RepeaterConfig& current, const RepeaterConfig& planned);

// tarvelctl's words for slots and rates: "slot 5", "250 kbit/s at 75 %".
SlotWords CommandLineSlotWords();

// The changes as a command that writes configurations reports them: one line per change and a
// sentence on what was done (text), or {"port", "changes", "dry_run", "written"} (JSON).
std::string ChangesReport(const std::vector<ConfigChange>& changes, bool dry_run, bool written,
                          bool json, const std::string& port);

}  // namespace tarvel::cli
