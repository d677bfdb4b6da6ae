#include "cli/progress_display.h"

#include <array>
#include <cstdio>

namespace tarvel::cli {
namespace {

constexpr int kBarCells = 30;

}  // namespace

std::string ProgressBarLine(std::int32_t position, std::int32_t range, double seconds) {
  const int percent = DownloadPercent(position, range);
  const int filled = range > 0 ? static_cast<int>(std::int64_t{position} * kBarCells / range) : 0;
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarCells - filled), '-');
  bar += ']';
  const double bytes_per_second = seconds > 0 ? position / seconds : 0;
  std::array<char, 32> left{};
  if (bytes_per_second > 0) {
    const auto left_s = static_cast<long long>((range - position) / bytes_per_second + 0.5);
    std::snprintf(left.data(), left.size(), "%lld:%02lld left", left_s / 60, left_s % 60);
  } else {
    std::snprintf(left.data(), left.size(), "-:-- left");
  }
  std::array<char, 160> tail{};
  std::snprintf(tail.data(), tail.size(), " %3d%%  %d/%d bytes  %.0f bytes/s  %s", percent,
                position, range, bytes_per_second, left.data());
  return bar + tail.data();
}

std::string_view StatusWithoutPercent(std::string_view status) {
  std::size_t digits = 0;
  while (digits < status.size() && status[digits] >= '0' && status[digits] <= '9') {
    ++digits;
  }
  if (digits > 0 && status.substr(digits).starts_with("% ")) {
    return status.substr(digits + 2);
  }
  return status;
}

ProgressDisplay::ProgressDisplay(std::ostream& err, bool terminal, Clock clock,
                                 StopCheck stop_requested)
    : err_(err),
      terminal_(terminal),
      clock_(std::move(clock)),
      stop_requested_(std::move(stop_requested)),
      start_(clock_()),
      last_(start_) {}

double ProgressDisplay::elapsed_seconds() const {
  return std::chrono::duration<double>(last_ - start_).count();
}

void ProgressDisplay::SetRange(std::int32_t image_bytes) {
  last_ = clock_();
  range_ = image_bytes;
  if (terminal_) {
    DrawBar();
  }
}

void ProgressDisplay::SetPosition(std::int32_t acknowledged_bytes) {
  last_ = clock_();
  position_ = acknowledged_bytes;
  if (terminal_) {
    DrawBar();
  }
}

void ProgressDisplay::SetStatus(std::string_view text) {
  last_ = clock_();
  status_ = text;
  if (terminal_) {
    DrawBar();
  } else {
    err_ << status_ << '\n' << std::flush;
  }
}

void ProgressDisplay::Finish() {
  if (terminal_ && bar_drawn_) {
    err_ << '\n' << std::flush;
  }
}

void ProgressDisplay::DrawBar() {
  // A carriage return redraws the bar in place; spaces cover the rest of a longer earlier line
  // (no escape sequences, which not every Windows console interprets).
  std::string line = ProgressBarLine(position_, range_, elapsed_seconds()) + "  " +
                     std::string(StatusWithoutPercent(status_));
  const std::size_t length = line.size();
  if (length < drawn_length_) {
    line.append(drawn_length_ - length, ' ');
  }
  drawn_length_ = length;
  err_ << '\r' << line << std::flush;
  bar_drawn_ = true;
}

}  // namespace tarvel::cli
