#include <array>
#include <string>

#include "cli/port_list.h"

namespace tarvel::cli {

// The same COM port numbers, in the same order, as the main window's port list; the registry's
// device names describe them.
std::vector<SerialDeviceInfo> AvailablePorts() {
  std::array<int, kMaxComPorts> numbers{};
  const int count = ListComPorts(numbers.data());
  std::vector<SerialDeviceInfo> ports;
  if (count <= 0) {
    return ports;  // no SERIALCOMM key: the system has no serial port
  }
  const std::vector<SerialDeviceInfo> described = ListSerialDevices();
  for (int i = 0; i < count; ++i) {
    SerialDeviceInfo port{"COM" + std::to_string(numbers[static_cast<std::size_t>(i)]), {}};
    for (const SerialDeviceInfo& known : described) {
      if (known.name == port.name) {
        port.description = known.description;
        break;
      }
    }
    ports.push_back(port);
  }
  return ports;
}

}  // namespace tarvel::cli
