// The simulator's time: passed in by whoever runs it (the program's clock, the page's, a test's),
// never read by the model itself, so that what it does is a function of the times it is given.
#pragma once

#include <chrono>

namespace tarvel::sim {

using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;

}  // namespace tarvel::sim
