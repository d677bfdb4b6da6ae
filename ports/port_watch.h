// Ports that come and go: the system's list read again whenever the kernel says a device changed
// (Linux: its uevents, read from a netlink socket, so no udev daemon is needed) or a poll
// interval has passed (every system; the only way on Windows, where the list is the registry's),
// and compared with the previous reading.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ports/port_discovery.h"

namespace tarvel {

struct PortListChange {
  std::vector<SerialPortInfo> appeared;  // in the order of the new list
  std::vector<SerialPortInfo> gone;      // in the order of the old list
  bool empty() const { return appeared.empty() && gone.empty(); }
};

// A port counts as the same while its name and identity stay; one that came back under another
// name, or another adapter under the old name, is one gone and one appeared.
PortListChange ComparePortLists(std::span<const SerialPortInfo> before,
                                std::span<const SerialPortInfo> after);

// The kernel's device events: a wake-up when a device is added or removed. Where there are none
// to be had (another system, or a sandbox that refuses the socket) available() is false and
// Wait only sleeps.
class DeviceEvents {
 public:
  DeviceEvents();
  ~DeviceEvents();
  DeviceEvents(const DeviceEvents&) = delete;
  DeviceEvents& operator=(const DeviceEvents&) = delete;

  bool available() const;
  // Waits at most `most` for an event; true when one (or several, all taken) came.
  bool Wait(std::chrono::milliseconds most);

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
};

class PortWatch {
 public:
  using Lister = std::function<std::vector<SerialPortInfo>()>;
  // The first Next reports every port already present as appeared.
  PortWatch(Lister list, std::chrono::milliseconds poll_interval);

  // Waits for a device event, at most the poll interval or `most` (the shorter), reads the list
  // and says what changed since the last reading.
  PortListChange Next(std::chrono::milliseconds most);
  // The last reading.
  const std::vector<SerialPortInfo>& ports() const { return ports_; }
  bool uses_device_events() const { return events_.available(); }

 private:
  Lister list_;
  std::chrono::milliseconds poll_interval_;
  DeviceEvents events_;
  std::vector<SerialPortInfo> ports_;
  bool first_ = true;
};

}  // namespace tarvel
