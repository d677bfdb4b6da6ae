#include "cli/progress_board.h"

#include <utility>

namespace tarvel::cli {

ProgressBoard::ProgressBoard(std::ostream& err, std::vector<std::string> labels)
    : err_(err), labels_(std::move(labels)) {}

void ProgressBoard::Draw(std::size_t row, std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!shown_) {
    for (const std::string& label : labels_) {
      err_ << label << "  waiting\n";
    }
    shown_ = true;
  }
  const std::size_t up = labels_.size() - row;
  // Up to the row, the row rewritten and the rest of it cleared, back down below the board.
  err_ << "\x1b[" << up << "A\r" << text << "\x1b[K\x1b[" << up << "B\r" << std::flush;
}

}  // namespace tarvel::cli
