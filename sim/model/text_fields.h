// Parsing and printing of the simulator's text fields: hex byte strings and integers, as the
// control channel and the command line write them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/status_counters.h"

namespace tarvel::sim {

// Bytes from hex text; spaces between (and inside) byte pairs are allowed, either case. Nothing
// when a character is not a hex digit or the digit count is odd.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);

// A signed decimal integer or a 0x-prefixed hex one; nothing for anything else or on overflow.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// A 32-bit counter as it travels: signed (-1) or unsigned (0xFFFFFFFF) notation of the same four
// bytes; nothing for anything outside either range.
std::optional<std::int32_t> ParseCounterValue(std::string_view text);

// The text split at spaces and tabs, empty words dropped.
std::vector<std::string_view> SplitWords(std::string_view text);

}  // namespace tarvel::sim
