// tarvelctl station's two loops: units found as USB adapters appear (each a unit, known by its
// serial number), or found at fixtures whose cable stays plugged in (a unit present when the
// repeater answers, known by an id read from standard input). Each unit runs at once on a
// thread of its own; its record is written before the board shows its outcome. The first
// Ctrl-C stops taking new units and lets the running ones finish, a second interrupts them.
#pragma once

#include <chrono>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "cli/station_board.h"
#include "cli/station_profile.h"
#include "link/outcome.h"
#include "operations/station_unit.h"
#include "ports/port_discovery.h"

namespace tarvel::cli {

// One unit's run as the record keeps it.
struct UnitReport {
  std::string serial_number;  // the adapter's (usb-serial)
  std::string id;             // typed or scanned (scanned)
  std::string port;
  std::string by_id;
  std::chrono::system_clock::time_point start{};
  std::chrono::system_clock::time_point end{};
  StationUnitResult result;
};

struct StationRun {
  const StationProfile& profile;
  // The image, its version and the configuration every unit gets; interrupt is set by the run.
  StationUnitPlan plan;
  // Writes the unit's record, or says why it could not (the station then stops taking units:
  // nothing it does may go unrecorded).
  std::function<Outcome<Done, std::string>(const UnitReport&)> record;
  StationBoard& board;
  std::istream& ids;  // scanned: one line per unit
  std::function<std::vector<SerialPortInfo>()> list_ports;
  int max_units = 0;                    // end after this many units; 0: until Ctrl-C
  std::function<int()> interrupts;      // how many times Ctrl-C came
  std::chrono::milliseconds poll{500};  // the port list, and an idle fixture, every so often
};

// The exit status: 0 when every unit passed or was skipped, 1 when one did not, 130 when the
// run was interrupted.
int RunUsbStation(StationRun& run);
int RunFixtureStation(StationRun& run);

// Whether the station takes a port of the list for a unit: the profile's filter and prefix.
bool StationTakesPort(const StationProfile& profile, const SerialPortInfo& port);

}  // namespace tarvel::cli
