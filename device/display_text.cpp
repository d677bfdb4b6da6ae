/*
 * Builds display strings straight from the numbers given; nothing is range-checked or clamped, so
 * a percentage of 120 would be shown as 120.
 */
#include "device/display_text.h"

namespace tarvel {

std::string SlotText(const BitTiming& timing) {
  return std::to_string(timing.bit_rate_kbps) + " Kbps,  " +
         std::to_string(timing.sample_point_pct) + " %";
}

std::string VersionText(int major, int minor) {
  return "Version " + std::to_string(major) + "." + std::to_string(minor);
}

std::string CounterText(std::int32_t value) {
  return std::to_string(value);
}

std::string DownloadingText(int percent) {
  return std::to_string(percent) + "% Downloading...";
}

}  // namespace tarvel
