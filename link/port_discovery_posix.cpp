// Port discovery on Linux: device paths instead of numbered COM ports.
#include "link/port_discovery.h"
#include "link/sysfs_ports.h"

namespace tarvel {

std::vector<SerialPortInfo> ListSerialPorts() {
  return ListSysfsPorts(SysfsRoots{});
}

}  // namespace tarvel
