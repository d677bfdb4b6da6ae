// tarvel-sim's command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/outcome.h"
#include "sim/model/faults.h"
#include "sim/model/repeater_model.h"
#include "sim/model/simulator.h"

namespace tarvel::sim {

struct SimOptions {
  std::string link_path;    // --link: a symbolic link kept to the pseudo-terminal
  std::string device_path;  // --device: serve this serial device instead of a pseudo-terminal
  std::optional<int> control_port;  // --control: 0 picks a free port
  std::string log_path;             // --log
  std::string save_image_path;      // --save-image: written at every EndUpdate
  LineTiming timing;                // --pace, --flash-ms
  PowerOnState power_on;            // --firmware-version, --counters, --count-up, --config
  std::vector<Fault> faults;        // --fault, repeated
  bool help = false;
};

// The options, or why the command line is wrong.
using ParsedOptions = Outcome<SimOptions, std::string>;

// The arguments after the program name.
ParsedOptions ParseSimOptions(std::span<const std::string_view> args);

// The --help text: every option and every control command.
std::string SimHelpText();

}  // namespace tarvel::sim
