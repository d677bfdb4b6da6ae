// Several ports' progress on one terminal: a row per port, each redrawn in place by moving the
// cursor up to it and back. Whatever else the ports say waits until the board is done, since a
// line printed below it would shift the rows away from where the cursor moves.
#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::cli {

class ProgressBoard {
 public:
  // Nothing shows until the first Draw, which first prints one row per label ("NAME  waiting")
  // and leaves the cursor below the last: commands that show no progress leave no board.
  ProgressBoard(std::ostream& err, std::vector<std::string> labels);
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  // Replaces row `row` with `text`; any thread.
  void Draw(std::size_t row, std::string_view text);
  bool shown() const { return shown_; }

 private:
  std::ostream& err_;
  std::vector<std::string> labels_;
  bool shown_ = false;
  std::mutex mutex_;
};

}  // namespace tarvel::cli
