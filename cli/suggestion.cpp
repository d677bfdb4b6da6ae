/*
 * Finds the command nearest to a mistyped word: NearestCommand scores each candidate with
 * EditDistance and keeps the best one within a limit.
 */
#include "cli/suggestion.h"

#include <algorithm>
#include <vector>

namespace tarvel::cli {

std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Rows of the optimal-string-alignment table: two before the current one for the swaps.
  std::vector<std::size_t> before(b.size() + 1);
  std::vector<std::size_t> previous(b.size() + 1);
  std::vector<std::size_t> current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    previous[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + substitution});
      // Swapped neighbours cost one edit on top of the row two back: "oi" for "io" counts 1, where
      // two substitutions would count 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    // After both swaps previous holds the finished row and current the oldest, to be overwritten;
    // so the result is read from previous, even when a is empty.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::optional<std::string> NearestCommand(std::string_view word,
                                          std::span<const std::string> commands) {
  const std::size_t allowed = word.size() <= 4 ? 1 : 2;
  std::optional<std::string> nearest;
  // Starting one past the limit lets the strict comparison below both enforce it and keep the
  // earlier of equals.
  std::size_t nearest_distance = allowed + 1;
  for (const std::string& command : commands) {
    const std::size_t space = command.rfind(' ');
    const std::string_view last = space == std::string::npos
                                      ? std::string_view(command)
                                      : std::string_view(command).substr(space + 1);
    const std::size_t distance = EditDistance(word, last);
    if (distance < nearest_distance) {
      nearest = command;
      nearest_distance = distance;
    }
  }
  return nearest;
}

}  // namespace tarvel::cli
