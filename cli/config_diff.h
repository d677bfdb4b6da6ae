// What `config apply` would change on the repeater: per slot and listen flag, the value it holds
// and the one the file asks for. Compared as they travel (codes and flags), so that two codes that
// give the same rate still count as a change.
#pragma once

#include <string>
#include <vector>

#include "device/repeater_config.h"

namespace tarvel::cli {

struct ConfigChange {
  std::string item;    // "slot 2", "CAN1 listen mode"
  std::string before;  // "250 Kbps,  75 % (0F 03 03 02)", "off"
  std::string after;
};

std::vector<ConfigChange> DiffConfigs(const RepeaterConfig& current, const RepeaterConfig& wanted);

}  // namespace tarvel::cli
