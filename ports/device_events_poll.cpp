// Systems whose port list is only polled (Windows: the registry's list; a browser lists none).
#include <thread>

#include "ports/port_watch.h"

namespace tarvel {

struct DeviceEvents::Socket {};

DeviceEvents::DeviceEvents() = default;
DeviceEvents::~DeviceEvents() = default;

bool DeviceEvents::available() const {
  return false;
}

bool DeviceEvents::Wait(std::chrono::milliseconds most) {
  std::this_thread::sleep_for(most);
  return false;
}

}  // namespace tarvel
