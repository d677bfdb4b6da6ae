// Shows a firmware update's progress on standard error: a redrawn bar with percentage, rate and
// time left on a terminal, one line per status text otherwise (logs of a production line). It
// also carries the request to stop (Ctrl-C) to the update procedure.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "device/firmware_update.h"

namespace tarvel::cli {

class ProgressDisplay : public UpdateProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  using StopCheck = std::function<bool()>;

  ProgressDisplay(std::ostream& err, bool terminal, Clock clock = std::chrono::steady_clock::now,
                  StopCheck stop_requested = {});

  void SetRange(std::int32_t image_bytes) override;
  void SetPosition(std::int32_t acknowledged_bytes) override;
  void SetStatus(std::string_view text) override;
  bool StopRequested() override { return stop_requested_ && stop_requested_(); }
  // Ends the bar's line on a terminal; call once the update has returned.
  void Finish();

  std::int32_t acknowledged_bytes() const { return position_; }
  // Seconds from the first call to the last one.
  double elapsed_seconds() const;

 private:
  void DrawBar();

  std::ostream& err_;
  bool terminal_;
  Clock clock_;
  StopCheck stop_requested_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  std::int32_t range_ = 0;
  std::int32_t position_ = 0;
  std::string status_;
  bool bar_drawn_ = false;
  std::size_t drawn_length_ = 0;
};

// "[##########----------]  52%  7168/13597 bytes  2560 bytes/s  0:03 left", without the status.
std::string ProgressBarLine(std::int32_t position, std::int32_t range, double seconds);
// The status text without a leading percentage ("52% Downloading..." reads "Downloading..."),
// which the bar already shows.
std::string_view StatusWithoutPercent(std::string_view status);

}  // namespace tarvel::cli
