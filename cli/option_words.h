// What each of tarvelctl's options takes, in the words its refusals use: "--watch needs a value:
// seconds (1, 0.5, 2s or 500ms)".
#pragma once

#include <string>
#include <string_view>

namespace tarvel::cli {

// What the option (by its long name, "--watch") takes; empty for one this table does not know.
std::string OptionTakes(std::string_view option);

}  // namespace tarvel::cli
