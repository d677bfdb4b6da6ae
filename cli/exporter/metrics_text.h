// The Prometheus text exposition format (version 0.0.4): metric families with their HELP and TYPE
// lines, each followed by its samples, label values escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::cli {

using Labels = std::vector<std::pair<std::string, std::string>>;

// "a\"b\\c\nd" for a"b\c, a line end and d: backslash, double quote and line feed escaped.
std::string EscapeLabelValue(std::string_view value);

// A sample value as Prometheus reads it: integers exactly ("18446744073709551615"), others in the
// shortest form that reads back as the same double ("0.75", "1.25e-05"), "NaN", "+Inf", "-Inf".
std::string SampleValue(double value);
std::string SampleValue(std::uint64_t value);

class MetricsText {
 public:
  // Starts a family: "# HELP name help" and "# TYPE name type" ("counter" or "gauge").
  void Family(std::string_view name, std::string_view type, std::string_view help);
  // One sample of the family begun last: name{label="value",...} value.
  void Sample(std::string_view name, const Labels& labels, const std::string& value);

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The media type of the format.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace tarvel::cli
