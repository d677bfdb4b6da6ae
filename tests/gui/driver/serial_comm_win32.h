// The system's list of serial ports (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM), which the program under
// test reads to fill its port list. Wine adds its own COM1 at every server start, so a test sets
// the list to exactly the values it expects before it starts the program.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::gui_test {

// (value name, port name) pairs, e.g. {L"\\Device\\TarvelSim0", L"COM7"}, written in this order.
using SerialCommEntries = std::vector<std::pair<std::wstring, std::wstring>>;

// Removes every value of the key and writes `entries`. False (with `error` set) on failure.
bool SetSerialComm(const SerialCommEntries& entries, std::wstring* error);
// The values in the order the registry enumerates them (which is the order a program reading the
// list sees; wine keeps them sorted by name, Windows in the order of writing).
std::optional<SerialCommEntries> ReadSerialComm(std::wstring* error);

}  // namespace tarvel::gui_test
