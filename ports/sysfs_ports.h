// The Linux port list, read from sysfs and /dev below roots that tests can point at a fake tree.
#pragma once

#include <filesystem>
#include <vector>

#include "ports/port_discovery.h"

namespace tarvel {

struct SysfsRoots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
};

// The ports ListSerialPorts lists on Linux, with the USB identity that sysfs holds for each: the
// attributes of the nearest USB device above the tty's device, and the tty's driver.
std::vector<SerialPortInfo> ListSysfsPorts(const SysfsRoots& roots);

}  // namespace tarvel
