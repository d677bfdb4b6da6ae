/*
 * Reduces a port list to its COM numbers, passing over ports without one; the limit counts numbers
 * kept, not ports seen.
 */
#include "ports/port_discovery.h"

namespace tarvel {

std::vector<int> ComPortNumbers(std::span<const SerialPortInfo> ports) {
  std::vector<int> numbers;
  for (const SerialPortInfo& port : ports) {
    if (numbers.size() == static_cast<std::size_t>(kMaxComPorts)) {
      break;
    }
    if (port.com_number) {
      numbers.push_back(*port.com_number);
    }
  }
  return numbers;
}

}  // namespace tarvel
