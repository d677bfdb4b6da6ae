// What a configuration write would change on the repeater: per slot and listen flag, the value it
// holds and the one the file asks for. Compared as they travel (codes and flags), so that two codes
// that give the same rate still count as a change.
#pragma once

#include <string>
#include <vector>

#include "device/repeater_config.h"

namespace tarvel::cli {

struct ConfigChange {
  std::string item;    // "slot 2", "CAN1 listen mode"
  std::string before;  // "250 kbit/s at 75 % (codes 15/3/3/2)", "off"
  std::string after;
};

std::vector<ConfigChange> DiffConfigs(const RepeaterConfig& current, const RepeaterConfig& wanted);

// The changes as a command that writes configurations reports them: one line per change and a
// sentence on what was done (text), or {"port", "changes", "dry_run", "written"} (JSON).
std::string ChangesReport(const std::vector<ConfigChange>& changes, bool dry_run, bool written,
                          bool json, const std::string& port);

}  // namespace tarvel::cli
