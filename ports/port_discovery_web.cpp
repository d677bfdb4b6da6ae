// Port discovery in a browser: a page may not list the system's ports; the user picks one in the
// browser's own chooser instead (link/serial_backend_web.h).
#include "ports/port_discovery.h"

namespace tarvel {

std::vector<SerialPortInfo> ListSerialPorts() {
  return {};
}

}  // namespace tarvel
