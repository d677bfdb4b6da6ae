// The bus a command's timings are judged against, as typed: --bus-length 80m, --cable-delay
// 5ns/m, --node-delay 250ns, --sjw 1, --oscillator 0.1%. Each figure carries its unit; a number
// without one is refused with the unit it needs.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/outcome.h"
#include "timing/bus_description.h"

namespace tarvel::cli {

// "80m", "12.5m", "0.2km" in millimetres.
Outcome<std::int64_t, std::string> ParseLengthMm(std::string_view text);
// "5ns/m", "5000ps/m".
Outcome<std::int64_t, std::string> ParseCableDelayPsPerM(std::string_view text);
// "250ns", "0.25us", "250000ps".
Outcome<std::int64_t, std::string> ParseDelayPs(std::string_view text);
// "0.1%", "100ppm".
Outcome<std::int64_t, std::string> ParseTolerancePpm(std::string_view text);
// "1", "2tq": quanta.
Outcome<std::int32_t, std::string> ParseQuanta(std::string_view text);

struct BusOptions {
  std::optional<std::string> length;
  std::optional<std::string> cable_delay;
  std::optional<std::string> node_delay;
  std::optional<std::string> sjw;
  std::optional<std::string> oscillator;

  bool Given() const { return length || cable_delay || node_delay || sjw || oscillator; }
};

// Adds the five options to a command.
void AddBusOptions(CLI::App& command, BusOptions& options);

// The bus the options describe (the defaults for the figures left out); empty when none was
// given. A figure without --bus-length is refused: the length is what says a bus is meant.
Outcome<std::optional<BusDescription>, std::string> BusFromOptions(const BusOptions& options);

// "80 m of 5 ns/m cable, nodes 250 ns, SJW 1, oscillators ±0.1 %": the bus in a line.
std::string BusText(const BusDescription& bus);

}  // namespace tarvel::cli
