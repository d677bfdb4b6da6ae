// Port discovery in a browser: a page may not list the system's ports; the user picks one in the
// browser's own chooser instead (link/serial_backend_web.h).
#include "link/port_discovery.h"

namespace tarvel {

int ListComPorts(int* /*ports*/) {
  return -1;
}

std::vector<SerialDeviceInfo> ListSerialDevices() {
  return {};
}

}  // namespace tarvel
