// The values of tarvelctl's numeric options, read in its own words: the units it prints are
// accepted where it prints them ("1 s" for --watch, "0.5 %" for --max-error), and a refusal names
// the option, what it takes and the text that was given.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/outcome.h"

namespace tarvel::cli {

// "1", "0.5", "2s", "2 s" or "500ms" as seconds; a number greater than 0.
Outcome<double, std::string> ParseSeconds(std::string_view option, std::string_view text);

// "0.5", "0.5%" or "0.5 %" as a percentage; 0 or more.
Outcome<double, std::string> ParsePercent(std::string_view option, std::string_view text);

// A whole number greater than 0 of what the option counts ("reads").
Outcome<std::int32_t, std::string> ParseCount(std::string_view option, std::string_view text,
                                              std::string_view what);

}  // namespace tarvel::cli
