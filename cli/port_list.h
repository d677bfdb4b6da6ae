// The serial ports `tarvelctl ports` lists, named as -p takes them.
#pragma once

#include <vector>

#include "ports/port_discovery.h"

namespace tarvel::cli {

// The same ports, in the same order, as the main window's port list (on Windows; the window has
// no Linux build), with what the system knows of each.
std::vector<SerialPortInfo> AvailablePorts();

}  // namespace tarvel::cli
