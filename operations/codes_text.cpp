/*
 * Joins a timing's four codes with slashes, in decimal and without padding.
 */
#include "operations/codes_text.h"

namespace tarvel {

std::string CodesText(const BitTiming& timing) {
  return std::to_string(timing.prescaler) + "/" + std::to_string(timing.seg_a) + "/" +
         std::to_string(timing.seg_b) + "/" + std::to_string(timing.seg_c);
}

}  // namespace tarvel
