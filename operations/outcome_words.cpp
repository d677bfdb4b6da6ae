/*
 * Composes the display texts for a slot's timing and a version from the shared rate and version
 * formatters.
 */
#include "operations/outcome_words.h"

#include "device/version_text.h"
#include "timing/text_format.h"

namespace tarvel {

std::string SlotText(const BitTiming& timing) {
  return KbpsText(timing.bit_rate_kbps) + ",  " + std::to_string(timing.sample_point_pct) + " %";
}

std::string VersionText(int major, int minor) {
  return "Version " + VersionNumberText({major, minor});
}

}  // namespace tarvel
