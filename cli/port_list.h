// The serial ports `tarvelctl ports` lists, named as -p takes them.
#pragma once

#include <vector>

#include "link/port_discovery.h"

namespace tarvel::cli {

std::vector<SerialDeviceInfo> AvailablePorts();

}  // namespace tarvel::cli
