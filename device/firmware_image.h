// The firmware image that the tool carries and writes into the repeater.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvel {

inline constexpr std::size_t kFirmwareImageBytes = 13'597;
// The release of the carried image, as its button names it ("F/W Update v1.3").
inline constexpr int kFirmwareImageMajor = 1;
inline constexpr int kFirmwareImageMinor = 3;

// The carried image, kFirmwareImageBytes long, built into the program from device/firmware/.
std::span<const std::uint8_t> FirmwareImage();

}  // namespace tarvel
