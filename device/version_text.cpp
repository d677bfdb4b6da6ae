/*
 * Writes a firmware version as two decimal numbers joined by a dot and reads that notation back.
 */
#include "device/version_text.h"

namespace tarvel {

std::string VersionNumberText(const FirmwareVersion& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor);
}

std::optional<FirmwareVersion> ParseVersionText(std::string_view text) {
  const auto part = [](std::string_view digits) -> std::optional<int> {
    // At most three digits keep value within 999, so it cannot overflow before the range test;
    // leading zeros pass.
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
      value = value * 10 + (c - '0');
    }
    return value <= 255 ? std::optional<int>(value) : std::nullopt;
  };
  // A second dot stays in the minor part, where the digit test rejects it: "1.2.3" leaves "2.3".
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<int> major = part(text.substr(0, dot));
  const std::optional<int> minor = part(text.substr(dot + 1));
  if (!major || !minor) {
    return std::nullopt;
  }
  return FirmwareVersion{*major, *minor};
}

}  // namespace tarvel
