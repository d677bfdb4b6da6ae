// The firmware version's notation, "X.Y", as tarvelctl's options, manifests, records and the
// simulator's command line read and write it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/status_counters.h"

namespace tarvel {

// "1.3".
std::string VersionNumberText(const FirmwareVersion& version);
// "X.Y" in decimal, each part 0 to 255; nothing for any other text.
std::optional<FirmwareVersion> ParseVersionText(std::string_view text);

}  // namespace tarvel
