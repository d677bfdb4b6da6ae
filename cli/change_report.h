// What a configuration write changes, in tarvelctl's words: the operations layer decides what
// differs, this names the slots and rates the way every other tarvelctl text does.
#pragma once

#include <string>
#include <vector>

#include "device/repeater_config.h"
#include "operations/config_change.h"

namespace tarvel::cli {

// The changes from current to planned: "slot 2: 250 kbit/s at 75 % (codes 15/3/3/2) -> ...",
// "CAN1 listen mode: off -> on".
std::vector<ConfigChange> ChangeRows(const RepeaterConfig& current, const RepeaterConfig& planned);

// "slot 5 already runs 250 kbit/s at 75 %; left as it is" for each slot the plan left alone.
std::vector<std::string> LeftAloneNotes(const PlannedWrite& plan);

// The changes as a command that writes configurations reports them: one line per change and a
// sentence on what was done (text), or {"port", "changes", "dry_run", "written"} (JSON).
std::string ChangesReport(const std::vector<ConfigChange>& changes, bool dry_run, bool written,
                          bool json, const std::string& port);

}  // namespace tarvel::cli
