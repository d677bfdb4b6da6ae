#include "cli/progress_display.h"
#include "operations/fault_text.h"
#include "operations/number_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace tarvel::cli {
namespace {

constexpr int kWidestBar = 30;
constexpr int kNarrowestBar = 10;

std::string Bar(std::int32_t position, std::int32_t range, int cells) {
  const int filled = range > 0 ? static_cast<int>(std::int64_t{position} * cells / range) : 0;
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(cells - filled), '-');
  return bar + ']';
}

// Each part keeps its width from one redraw to the next (the byte count padded to the image's,
// the time to m:ss, the rate to five digits), so that the bar keeps its length.
std::string TimeLeft(std::int32_t left_bytes, double bytes_per_second) {
  if (bytes_per_second <= 0) {
    return " -:-- left";
  }
  const auto left_s = static_cast<long long>(left_bytes / bytes_per_second + 0.5);
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%2lld:%02lld left", left_s / 60, left_s % 60);
  return text.data();
}

// The position padded to the total's width, so that the line keeps its length while it grows.
std::string BytesDone(std::int32_t position, std::int32_t range) {
  const std::string total = ByteCount(range);
  std::string done = GroupedNumber(position);
  const std::size_t width = GroupedNumber(range).size();
  if (done.size() < width) {
    done.insert(0, width - done.size(), ' ');
  }
  return done + "/" + total;
}

std::string Rate(double bytes_per_second) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%5lld bytes/s",
                static_cast<long long>(bytes_per_second + 0.5));
  return text.data();
}

}  // namespace

std::string ProgressLine(std::string_view label, std::int32_t position, std::int32_t range,
                         double seconds, int columns) {
  const int room = std::max(columns - 1, 1);
  std::array<char, 16> percent{};
  std::snprintf(percent.data(), percent.size(), "%3d %%", DownloadPercent(position, range));
  const double bytes_per_second = seconds > 0 ? position / seconds : 0;
  // The optional parts, the one to go first last.
  const std::vector<std::string> parts{BytesDone(position, range),
                                       TimeLeft(range - position, bytes_per_second),
                                       Rate(bytes_per_second)};
  const std::string head = std::string(label) + " ";
  for (std::size_t kept = parts.size() + 1; kept-- > 0;) {
    // The percentage keeps its width, so that the bar does not shift at 10 % and 100 %.
    std::string tail = std::string(" ") + percent.data();
    for (std::size_t i = 0; i < kept; ++i) {
      tail += "  " + parts[i];
    }
    const int bar_cells = std::min(
        kWidestBar, room - static_cast<int>(head.size() + tail.size()) - 2);  // 2: the brackets
    if (bar_cells >= kNarrowestBar) {
      return head + Bar(position, range, bar_cells) + tail;
    }
  }
  const std::string_view padded = percent.data();
  std::string line = head + std::string(padded.substr(padded.find_first_not_of(' ')));
  if (static_cast<int>(line.size()) > room) {
    line.resize(static_cast<std::size_t>(room));
  }
  return line;
}

std::string ProgressLogLine(std::int32_t position, std::int32_t range) {
  return "Writing: " + std::to_string(DownloadPercent(position, range)) + " % (" +
         GroupedNumber(position) + " of " + ByteCount(range) + ")";
}

ProgressDisplay::ProgressDisplay(std::ostream& err, ProgressStyle style, std::string label,
                                 Clock clock, StopCheck stop_requested)
    : err_(err),
      style_(std::move(style)),
      label_(std::move(label)),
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
  Show();
}

void ProgressDisplay::SetPosition(std::int32_t acknowledged_bytes) {
  last_ = clock_();
  position_ = acknowledged_bytes;
  Show();
}

void ProgressDisplay::Finish() {
  if (style_.kind == ProgressStyle::Kind::kRedrawn && drawn_ && !style_.draw_row) {
    err_ << '\n' << std::flush;
  }
}

void ProgressDisplay::Show() {
  switch (style_.kind) {
    case ProgressStyle::Kind::kNone:
      return;
    case ProgressStyle::Kind::kLines: {
      // A 512-byte block is more than 1 % of most images: the line names the percentage reached.
      const int tenths = DownloadPercent(position_, range_) / 10;
      if (position_ > 0 && tenths > logged_tenths_) {
        logged_tenths_ = tenths;
        err_ << ProgressLogLine(position_, range_) << '\n' << std::flush;
      }
      return;
    }
    case ProgressStyle::Kind::kRedrawn:
      break;
  }
  std::string line = ProgressLine(label_, position_, range_, elapsed_seconds(), style_.columns);
  drawn_ = true;
  if (style_.draw_row) {
    style_.draw_row(line);
    return;
  }
  // A carriage return redraws the line in place; spaces cover the rest of a longer earlier line
  // (no escape sequences, which not every Windows console interprets).
  const std::size_t length = line.size();
  if (length < drawn_length_) {
    line.append(drawn_length_ - length, ' ');
  }
  drawn_length_ = length;
  err_ << '\r' << line << std::flush;
}

}  // namespace tarvel::cli
