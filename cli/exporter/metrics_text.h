// The Prometheus text exposition format (version 0.0.4): metric families with their HELP and TYPE
// lines, each followed by its samples, label values escaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::cli {

using Labels = std::vector<std::pair<std::string, std::string>>;

// "a\"b\\c\nd" for a"b\c, a line end and d: backslash, double quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);

// The labels as they go between a sample's braces: repeater="/dev/ttyUSB0",channel="can0".
std::string LabelText(const Labels& labels);

// A sample value as Prometheus reads it: integers exactly ("18446744073709551615"), others in the
// shortest form that reads back as the same double ("0.75", "1.25e-05"), "NaN", "+Inf", "-Inf".
std::string SampleValue(double value);
std::string SampleValue(std::uint64_t value);

// The text is written in place, without a string for each sample: an answer for 64 repeaters has
// some 4,000 of them, and the time it takes is the scrape's, after its reads.
class MetricsText {
 public:
  void Reserve(std::size_t bytes) { text_.reserve(bytes); }
  // Starts a family: "# HELP name help" and "# TYPE name type" ("counter" or "gauge").
  void Family(std::string_view name, std::string_view type, std::string_view help);
  // One sample of the family begun last: name{labels,more} value, where labels and more are
  // LabelText's (either may be empty; without both, no braces).
  void Sample(std::string_view name, std::string_view labels, std::string_view more,
              std::uint64_t value);
  void Sample(std::string_view name, std::string_view labels, std::string_view more, double value);

  const std::string& text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  void Begin(std::string_view name, std::string_view labels, std::string_view more);

  std::string text_;
};

// The media type of the format.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace tarvel::cli
