#include "cli/line_prefix_stream.h"

#include <utility>

namespace tarvel::cli {

LinePrefixBuffer::LinePrefixBuffer(std::ostream& target, std::string prefix, std::mutex& mutex)
    : target_(target), prefix_(std::move(prefix)), mutex_(mutex) {}

LinePrefixBuffer::~LinePrefixBuffer() {
  if (!line_.empty()) {
    Emit(prefix_ + line_ + '\n');
  }
}

LinePrefixBuffer::int_type LinePrefixBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    return traits_type::not_eof(ch);
  }
  const char c = traits_type::to_char_type(ch);
  xsputn(&c, 1);
  return ch;
}

std::streamsize LinePrefixBuffer::xsputn(const char* text, std::streamsize count) {
  // The finished lines of one write go out together: a report of several lines (a watch's read,
  // the configuration's table) stays in one piece between other ports' lines.
  std::string lines;
  for (std::streamsize i = 0; i < count; ++i) {
    const char c = text[i];
    // A carriage return redraws a terminal line; between ports' lines it would only garble them.
    if (c == '\r') {
      continue;
    }
    line_ += c;
    if (c == '\n') {
      lines += prefix_ + line_;
      line_.clear();
    }
  }
  if (!lines.empty()) {
    Emit(lines);
  }
  return count;
}

void LinePrefixBuffer::Emit(const std::string& lines) {
  const std::lock_guard<std::mutex> lock(mutex_);
  target_ << lines << std::flush;
}

}  // namespace tarvel::cli
