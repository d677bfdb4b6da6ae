// What -p names: a port by its device name, or by what the system knows of it.
//   /dev/ttyUSB0, COM12    the port itself
//   usb:VID[:PID]          the USB vendor (and product) id, hexadecimal ("usb:0403:6001")
//   serial:TEXT            the USB serial number ("serial:A5XK3RJT")
//   id:TEXT                a part of the /dev/serial/by-id name or of the Windows friendly name
// A filter must match exactly one port, unless every_match asks for all it matches.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/slot_assignment.h"
#include "link/outcome.h"
#include "ports/port_discovery.h"

namespace tarvel::cli {

// True when the text is a filter (and the system's port list is needed to resolve it).
bool IsPortFilter(std::string_view spec);

// True when the port is one the filter describes.
bool PortMatches(std::string_view filter, const SerialPortInfo& port);

// Whether each filter among the specs matches one of the ports at least, or "no serial port
// matches 'serial:XYZ' (see tarvelctl ports)" for the first that matches none. A filter that
// finds no device is the same failure as a device name that names none.
Outcome<Done, std::string> CheckFiltersMatch(std::span<const std::string> specs,
                                             std::span<const SerialPortInfo> ports);

// The device names that the specs stand for, in the order given, each once. A filter that
// matches no port, or several without every_match, is refused with the candidates it matched.
Outcome<std::vector<std::string>, std::string> SelectPorts(std::span<const std::string> specs,
                                                           std::span<const SerialPortInfo> ports,
                                                           bool every_match);

// The identity in a few words: "0403:6001 serial A5XK3RJT, FTDI FT232R USB UART, ftdi_sio".
std::string IdentitySummary(const PortIdentity& identity);

}  // namespace tarvel::cli
