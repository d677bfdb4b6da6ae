// Shows a firmware update's progress on standard error: on a terminal one line, redrawn in place
// and never wider than the terminal, with bar, percentage, bytes, rate and time left; in a log a
// line every 10 %. It also carries the request to stop (Ctrl-C) to the update procedure.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/progress_style.h"
#include "device/firmware_update.h"

namespace tarvel::cli {

class ProgressDisplay : public UpdateProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using StopCheck = std::function<bool()>;

  // `label` leads the redrawn line: "Writing", or the port's name on a board of several ports.
  ProgressDisplay(std::ostream& err, ProgressStyle style, std::string label = "Writing",
                  Clock clock = std::chrono::steady_clock::now, StopCheck stop_requested = {});

  void SetRange(std::int32_t image_bytes) override;
  void SetPosition(std::int32_t acknowledged_bytes) override;
  // The update procedure's own texts are the window's; tarvelctl says the same in its own words
  // from the numbers, and the outcome comes as the command's result.
  bool StopRequested() override { return stop_requested_ && stop_requested_(); }
  // Ends the redrawn line; call once the update has returned.
  void Finish();

  std::int32_t acknowledged_bytes() const { return position_; }
  // Seconds from the first call to the last one.
  double elapsed_seconds() const;

 private:
  void Show();

  std::ostream& err_;
  ProgressStyle style_;
  std::string label_;
  Clock clock_;
  StopCheck stop_requested_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  std::int32_t range_ = 0;
  std::int32_t position_ = 0;
  int logged_tenths_ = 0;
  bool drawn_ = false;
  std::size_t drawn_length_ = 0;
};

// "LABEL [#####-----]  37 %  5120/13597 bytes  0:03 left  2560 bytes/s", fitted into `columns`
// less one (a terminal wraps a line that fills its last column): the rate goes first, then the
// time left, then the byte counts, then the bar narrows, then goes; the label and the
// percentage stay while there is room for them.
std::string ProgressLine(std::string_view label, std::int32_t position, std::int32_t range,
                         double seconds, int columns);
// "Writing: 37 % (5120 of 13597 bytes)", the line a log gets every 10 %.
std::string ProgressLogLine(std::int32_t position, std::int32_t range);

}  // namespace tarvel::cli
