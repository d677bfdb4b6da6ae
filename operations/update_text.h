// The firmware update's outcome in words for tarvelctl and the page (the window keeps its status
// texts): why it ended, what the repeater now holds, and the closing words of a checked update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/firmware_update.h"
#include "device/status_counters.h"
#include "operations/checked_update.h"

namespace tarvel {

// What an update of image_bytes that ended this way means: why it stopped, what the repeater now
// holds, and, for every failure, "run update again".
std::string UpdateOutcomeText(const UpdateResult& result, std::int32_t image_bytes);

// The status of a checked update in a word or two: "Update complete" once the repeater took the
// whole image and the version after is not against it, "Update failed" when it is (another
// version than expected, or none read when one was expected) or the transfer began and did not
// end, "Update stopped" when it was interrupted; empty when nothing was written.
std::string UpdateStatusText(const CheckedUpdateResult& result);
// "Stopped at 37 %, 5,120 of 13,597 bytes" for a transfer that the repeater began and that did
// not complete; empty otherwise.
std::string StoppedAtText(const CheckedUpdateResult& result);
// "The repeater now reports Version 1.4.", "The repeater reports version 1.3 after the update,
// not 1.4.", or "Communication failure: no valid reply to the version request after the update
// (...)."; empty when the version after was not read.
std::string VersionAfterText(const CheckedUpdateResult& result);
// All a checked update has to say: why nothing was sent, or how the transfer ended
// (UpdateOutcomeText; "N bytes written and accepted." where the version after fails the update),
// then the version after.
std::string CheckedUpdateText(const CheckedUpdateResult& result);

}  // namespace tarvel
