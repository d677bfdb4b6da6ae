// Whether a bus description that a front end read (options, a document, the page's fields, the
// Python module) keeps the ranges the bit-timing arithmetic takes (kBusDescriptionRanges), in
// the words every front end shows.
#pragma once

#include <string>

#include "link/outcome.h"
#include "timing/bus_description.h"

namespace tarvel {

// Done when every figure keeps its range; otherwise the first figure outside them, named with its
// range ("the bus length lies between 0 and 100000 m").
Outcome<Done, std::string> CheckBusDescription(const BusDescription& bus);

}  // namespace tarvel
