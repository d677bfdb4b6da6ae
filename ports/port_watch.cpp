#include "ports/port_watch.h"

#include <algorithm>
#include <utility>

namespace tarvel {

PortListChange ComparePortLists(std::span<const SerialPortInfo> before,
                                std::span<const SerialPortInfo> after) {
  const auto same = [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return a.name == b.name && a.identity == b.identity;
  };
  PortListChange change;
  for (const SerialPortInfo& port : after) {
    if (std::none_of(before.begin(), before.end(),
                     [&](const SerialPortInfo& old) { return same(old, port); })) {
      change.appeared.push_back(port);
    }
  }
  for (const SerialPortInfo& port : before) {
    if (std::none_of(after.begin(), after.end(),
                     [&](const SerialPortInfo& now) { return same(now, port); })) {
      change.gone.push_back(port);
    }
  }
  return change;
}

PortWatch::PortWatch(Lister list, std::chrono::milliseconds poll_interval)
    : list_(std::move(list)), poll_interval_(poll_interval) {}

PortListChange PortWatch::Next(std::chrono::milliseconds most) {
  if (!first_) {
    // After an event the list is read at once, and again after a short pause: the tty and its
    // by-id link come a moment after the USB device's own event.
    events_.Wait(std::min(most, poll_interval_));
  }
  first_ = false;
  std::vector<SerialPortInfo> now = list_();
  PortListChange change = ComparePortLists(ports_, now);
  ports_ = std::move(now);
  return change;
}

}  // namespace tarvel
