// Port discovery on Linux: device paths instead of numbered COM ports.
#include "ports/port_discovery.h"
#include "ports/sysfs_ports.h"

namespace tarvel {

std::vector<SerialPortInfo> ListSerialPorts() {
  return ListSysfsPorts(SysfsRoots{});
}

}  // namespace tarvel
