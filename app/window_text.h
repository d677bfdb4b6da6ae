// The texts only the main window shows: the update's confirmation and progress line, and a
// counter's box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvel {

inline constexpr std::string_view kConfirmUpdateText = "Run firmware update?";
inline constexpr std::string_view kDownloadFinishedText = "100% Downloading...";

// A counter as signed decimal without separators.
inline std::string CounterText(std::int32_t value) {
  return std::to_string(value);
}

// "37% Downloading...".
inline std::string DownloadingText(int percent) {
  return std::to_string(percent) + "% Downloading...";
}

}  // namespace tarvel
