// What the simulator's parsers, files and line end in: the value, or the words that say why there
// is none (the command line and the control channel show them as they are).
#pragma once

#include <string>

#include "link/outcome.h"

namespace tarvel::sim {

template <typename T>
using SimOutcome = Outcome<T, std::string>;

}  // namespace tarvel::sim
