/*
 * Builds metric text by appending to one string. Family writes the two head lines; each Sample has
 * Begin write the name and labels, then WriteValue format the number in a stack buffer. Begin
 * copies label text unchanged, so values must have been escaped by LabelText beforehand. Nothing
 * ties a sample to a family: the order of the calls is the order of the lines.
 */
#include "cli/exporter/metrics_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace tarvel::cli {

std::string EscapeLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '"':
        escaped += "\\\"";
        break;
      case '\n':
        escaped += "\\n";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Only the values are escaped; label names go in as given. No labels give an empty text, which
// Begin takes as nothing to write.
std::string LabelText(const Labels& labels) {
  std::string text;
  for (const auto& [label, value] : labels) {
    if (!text.empty()) {
      text += ',';
    }
    text += label;
    text += "=\"";
    text += EscapeLabelValue(value);
    text += '"';
  }
  return text;
}

namespace {

// Writes what SampleValue gives into buffer (64 bytes); returns its end.
char* WriteValue(char* buffer, double value) {
  // Must not exceed the callers' arrays: the pointer carries no size, so a change here needs the
  // same change in each of them.
  constexpr std::size_t kRoom = 64;
  const auto copy = [&](std::string_view text) {
    return std::copy(text.begin(), text.end(), buffer);
  };
  // NaN and the infinities are spelled out here because to_chars would write "nan" and "inf".
  if (std::isnan(value)) {
    return copy("NaN");
  }
  if (std::isinf(value)) {
    return copy(value > 0 ? "+Inf" : "-Inf");
  }
  // Shortest round trip: what reads back as exactly this double.
  const std::to_chars_result result = std::to_chars(buffer, buffer + kRoom, value);
  return result.ec == std::errc() ? result.ptr : copy("NaN");
}

char* WriteValue(char* buffer, std::uint64_t value) {
  return std::to_chars(buffer, buffer + 64, value).ptr;  // 20 digits at most
}

}  // namespace

std::string SampleValue(double value) {
  char buffer[64];
  // WriteValue adds no terminating zero, so the string is built from the begin and end pointers.
  return std::string(buffer, WriteValue(buffer, value));
}

std::string SampleValue(std::uint64_t value) {
  char buffer[64];
  return std::string(buffer, WriteValue(buffer, value));
}

void MetricsText::Family(std::string_view name, std::string_view type, std::string_view help) {
  text_ += "# HELP ";
  text_ += name;
  text_ += ' ';
  // HELP text escapes only backslash and line feed.
  for (const char c : help) {
    text_ += c == '\\' ? std::string("\\\\") : c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  text_ += "\n# TYPE ";
  text_ += name;
  text_ += ' ';
  text_ += type;
  text_ += '\n';
}

// Writes up to and including the space before the value; Sample adds the value and the line feed.
// With labels a="1" and more b="2" the line begins name{a="1",b="2"}, and the comma is left out
// when either is empty.
void MetricsText::Begin(std::string_view name, std::string_view labels, std::string_view more) {
  text_ += name;
  if (!labels.empty() || !more.empty()) {
    text_ += '{';
    text_ += labels;
    if (!labels.empty() && !more.empty()) {
      text_ += ',';
    }
    text_ += more;
    text_ += '}';
  }
  text_ += ' ';
}

void MetricsText::Sample(std::string_view name, std::string_view labels, std::string_view more,
                         std::uint64_t value) {
  Begin(name, labels, more);
  char buffer[64];
  text_.append(buffer, WriteValue(buffer, value));
  text_ += '\n';
}

void MetricsText::Sample(std::string_view name, std::string_view labels, std::string_view more,
                         double value) {
  Begin(name, labels, more);
  char buffer[64];
  text_.append(buffer, WriteValue(buffer, value));
  text_ += '\n';
}

}  // namespace tarvel::cli
