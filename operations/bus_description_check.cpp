/*
 * Tests one figure after another and returns at the first outside its range, so several bad
 * figures still give one message. The limits themselves are allowed values, and the texts are
 * built from the same limits as the tests.
 */
#include "operations/bus_description_check.h"

namespace tarvel {

Outcome<Done, std::string> CheckBusDescription(const BusDescription& bus) {
  const BusDescriptionRanges& r = kBusDescriptionRanges;
  if (bus.length_mm < 0 || bus.length_mm > r.length_mm_max) {
    return "the bus length lies between 0 and " + std::to_string(r.length_mm_max / 1000) + " m";
  }
  if (bus.cable_delay_ps_per_m < r.cable_delay_ps_per_m_min ||
      bus.cable_delay_ps_per_m > r.cable_delay_ps_per_m_max) {
    // The minimum stays in picoseconds: whole-number division by 1000 would show anything below 1
    // ns as 0.
    return "the cable delay lies between " + std::to_string(r.cable_delay_ps_per_m_min) +
           " ps/m and " + std::to_string(r.cable_delay_ps_per_m_max / 1000) + " ns/m";
  }
  if (bus.node_delay_ps < 0 || bus.node_delay_ps > r.node_delay_ps_max) {
    return "the node delay lies between 0 and " + std::to_string(r.node_delay_ps_max / 1000) +
           " ns";
  }
  if (bus.sjw_tq < r.sjw_tq_min || bus.sjw_tq > r.sjw_tq_max) {
    return "the SJW is " + std::to_string(r.sjw_tq_min) + " to " + std::to_string(r.sjw_tq_max) +
           " quanta";
  }
  if (bus.oscillator_tolerance_ppm < 0 ||
      bus.oscillator_tolerance_ppm > r.oscillator_tolerance_ppm_max) {
    // 10,000 ppm are 1 %. The division drops remainders, so a limit of 15,000 would read "1 %".
    return "the oscillator tolerance lies between 0 and " +
           std::to_string(r.oscillator_tolerance_ppm_max / 10'000) + " %";
  }
  return Done{};
}

}  // namespace tarvel
