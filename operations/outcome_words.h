// The window's words for the repeater's data and for the outcome of an operation, which tarvelctl,
// the page and the Python module say the same way (the operations layer's outcome texts are made
// of them).
#pragma once

#include <string>
#include <string_view>

#include "timing/bit_timing.h"

namespace tarvel {

inline constexpr std::string_view kCommunicationFailureText = "Communication failure";
inline constexpr std::string_view kPortOpenFailureText = "Serial port open failure";
inline constexpr std::string_view kSaveSuccessText = "Success";
inline constexpr std::string_view kUpdateCompleteText = "Update complete";

// "250 Kbps,  75 %": the slot's bit rate and sample point (two spaces after the comma).
std::string SlotText(const BitTiming& timing);
// "Version 1.3".
std::string VersionText(int major, int minor);

}  // namespace tarvel
