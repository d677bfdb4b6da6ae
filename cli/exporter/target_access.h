// Which ports a scrape may open. /metrics reads the ports given with -p; /probe?target= opens a
// port only when the target is one of those, or one that an --allow names: the same texts -p
// takes (a device name, usb:, serial:, id:), or a shell pattern over device paths
// ("/dev/ttyUSB*"). Nothing is allowed by default. A target that only a filter or a pattern
// admits must be a serial port the system lists, under the name it lists: so no request can make
// the exporter open a file or device of its choosing, and "/dev/../tmp/x" is no "/dev/*".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/outcome.h"
#include "ports/port_discovery.h"

namespace tarvel::cli {

// Whether the --allow text is one, or why it is refused ("'--allow dev/tty*': a pattern is over
// device paths, starting with /").
Outcome<Done, std::string> CheckAllow(std::string_view allow);

// Whether the target of a request may be checked further, or why it is refused before anything
// is looked up: empty, too long, or with control characters.
Outcome<Done, std::string> CheckTargetText(std::string_view target);

class TargetAccess {
 public:
  // ports: -p as given; allow: --allow as given, each accepted by CheckAllow.
  TargetAccess(std::vector<std::string> ports, std::vector<std::string> allow);

  // The target is a -p text or an --allow text as given: it is opened as -p would open it.
  bool Named(std::string_view target) const;
  // The device (a name of the system's list) may be opened: a listed port that an --allow
  // filter matches or an --allow pattern covers.
  bool AllowsDevice(std::string_view device, std::span<const SerialPortInfo> listed) const;
  // The target may be probed: Named, or the name of a listed port that AllowsDevice. A filter as
  // a target must be named as it is: "id:A", "id:AB", ... would each be a new target for the same
  // port, with totals of its own.
  bool Admits(std::string_view target, std::span<const SerialPortInfo> listed) const;
  // Whether anything at all can be probed.
  bool empty() const { return ports_.empty() && allow_.empty(); }

 private:
  std::vector<std::string> ports_;
  std::vector<std::string> allow_;
};

// Longest target accepted.
inline constexpr std::size_t kMaxTargetLength = 256;

}  // namespace tarvel::cli
