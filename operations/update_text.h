// The firmware update's outcome in words for tarvelctl and the page (the window keeps its status
// texts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/display_text.h"
#include "device/firmware_update.h"
#include "device/status_counters.h"

namespace tarvel {

// What an update of image_bytes that ended this way means: why it stopped, what the repeater now
// holds, and, for every failure, "run update again".
std::string UpdateOutcomeText(const UpdateResult& result, std::int32_t image_bytes);

}  // namespace tarvel
