// Texts that the main window and tarvelctl show for the repeater's data and for the outcome of
// each operation. Both front ends use these so that they say exactly the same thing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/status_counters.h"
#include "timing/bit_timing.h"

namespace tarvel {

inline constexpr std::string_view kCommunicationFailureText = "Communication failure";
inline constexpr std::string_view kPortOpenFailureText = "Serial port open failure";
inline constexpr std::string_view kSaveSuccessText = "Success";
inline constexpr std::string_view kConfirmUpdateText = "Run firmware update?";
inline constexpr std::string_view kUpdateCompleteText = "Update complete";
inline constexpr std::string_view kDownloadFinishedText = "100% Downloading...";

// "250 Kbps,  75 %": the slot's bit rate and sample point (two spaces after the comma).
std::string SlotText(const BitTiming& timing);
// "1.3".
std::string VersionNumberText(const FirmwareVersion& version);
// "X.Y" in decimal, each part 0 to 255; nothing for any other text.
std::optional<FirmwareVersion> ParseVersionText(std::string_view text);
// "Version 1.3".
std::string VersionText(int major, int minor);
// A counter as signed decimal without separators.
std::string CounterText(std::int32_t value);
// "37% Downloading...".
std::string DownloadingText(int percent);

}  // namespace tarvel
