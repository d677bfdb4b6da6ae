// One CAN bus that a repeater channel joins, described as the bit-timing arithmetic needs it.
// Every figure is a whole number in the unit its name carries.
#pragma once

#include <cstdint>

namespace tarvel {

struct BusDescription {
  // The longest distance between two nodes along the cable.
  std::int64_t length_mm = 0;
  // Signal delay per metre of the cable (5 ns/m for twisted pair).
  std::int64_t cable_delay_ps_per_m = 5'000;
  // One node's transceiver loop: transmitter plus receiver.
  std::int64_t node_delay_ps = 250'000;
  // The repeater's resynchronisation jump width. It is not set over the wire; 1 quantum is the
  // safe assumption.
  std::int32_t sjw_tq = 1;
  // How far any node's oscillator may lie from its nominal frequency (0.1 % for a quartz).
  std::int64_t oscillator_tolerance_ppm = 1'000;

  friend bool operator==(const BusDescription&, const BusDescription&) = default;
};

// The ranges a description must keep (a front end refuses one outside them with
// operations/bus_description_check.h); they hold every real bus with room to spare and keep the
// exact arithmetic far inside its integers.
struct BusDescriptionRanges {
  std::int64_t length_mm_max;
  std::int64_t cable_delay_ps_per_m_min;
  std::int64_t cable_delay_ps_per_m_max;
  std::int64_t node_delay_ps_max;
  std::int32_t sjw_tq_min;
  std::int32_t sjw_tq_max;
  std::int64_t oscillator_tolerance_ppm_max;
};

inline constexpr BusDescriptionRanges kBusDescriptionRanges = {
    .length_mm_max = 100'000'000,           // 100 km
    .cable_delay_ps_per_m_min = 1,          // a cable without delay has no round trip to judge
    .cable_delay_ps_per_m_max = 1'000'000,  // 1 us/m
    .node_delay_ps_max = 100'000'000,       // 100 us
    .sjw_tq_min = 1,
    .sjw_tq_max = 4,                          // the largest jump a CAN controller takes
    .oscillator_tolerance_ppm_max = 100'000,  // 10 %
};

}  // namespace tarvel
