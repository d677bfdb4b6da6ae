/*
 * Passes on the list from ListSerialDevices, its order unchanged.
 */
#include "cli/port_list.h"

namespace tarvel::cli {

std::vector<SerialDeviceInfo> AvailablePorts() {
  return ListSerialDevices();
}

}  // namespace tarvel::cli
