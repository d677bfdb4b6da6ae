// The parts of the module, each bound by its own file; module.cpp calls them in this order.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "timing/bit_rate_table.h"
#include "timing/bit_timing.h"

namespace tarvel::python {

namespace py = pybind11;

// Timing, Bus, Judgement, timings(), best().
void BindTimings(py::module_& module);
// compare_counters(), read_bus(), CounterChange, BusReading, ChannelReading, CounterTotals.
void BindCounterModel(py::module_& module);
// Repeater, Config, WriteResult, UpdateResult, ports().
void BindRepeater(py::module_& module);

// The table of every rate and sample point the repeater's clock can make, built once.
const BitRateTable& Table();
// "500k@87.5": a timing as Timing() reads it back (the real sample point with the decimals that
// tell the rate's entries apart).
std::string TimingText(const BitTiming& timing);

}  // namespace tarvel::python
