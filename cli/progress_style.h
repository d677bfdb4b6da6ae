// How a long operation shows its progress on standard error, chosen once for the command line
// from where standard error goes and from -q / -v.
#pragma once

#include <functional>
#include <string_view>

namespace tarvel::cli {

struct ProgressStyle {
  enum class Kind {
    kNone,     // -q: errors and results only
    kLines,    // a log: a line every 10 %
    kRedrawn,  // a terminal: one line redrawn in place
  };
  Kind kind = Kind::kLines;
  int columns = 80;  // the terminal's width, for kRedrawn
  // With several ports on one terminal: draws this port's row of the board. Unset: the line is
  // redrawn with a carriage return where the cursor is.
  std::function<void(std::string_view)> draw_row = {};
};

}  // namespace tarvel::cli
