// "Did you mean" for a mistyped command name.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvel::cli {

// Edits that turn one word into the other: insertions, deletions, substitutions and swaps of two
// neighbouring letters ("versoin" is one swap from "version").
std::size_t EditDistance(std::string_view a, std::string_view b);

// The command whose last word is closest to `word`, when it is close enough to be what was meant:
// one edit for words of up to four letters, two for longer ones. Ties go to the first in order.
std::optional<std::string> NearestCommand(std::string_view word,
                                          std::span<const std::string> commands);

}  // namespace tarvel::cli
