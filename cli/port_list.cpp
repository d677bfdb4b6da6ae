/*
 * Passes on the list from ListSerialPorts without filtering or sorting it.
 */
#include "cli/port_list.h"

namespace tarvel::cli {

std::vector<SerialPortInfo> AvailablePorts() {
  return ListSerialPorts();
}

}  // namespace tarvel::cli
