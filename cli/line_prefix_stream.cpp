#include "cli/line_prefix_stream.h"

#include <utility>

namespace tarvel::cli {

LinePrefixBuffer::LinePrefixBuffer(std::ostream& target, std::string prefix, std::mutex& mutex)
    : target_(target), prefix_(std::move(prefix)), mutex_(mutex) {}

LinePrefixBuffer::~LinePrefixBuffer() {
  if (!line_.empty()) {
    line_ += '\n';
    EmitLine();
  }
}

LinePrefixBuffer::int_type LinePrefixBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    return traits_type::not_eof(ch);
  }
  const char c = traits_type::to_char_type(ch);
  // A carriage return redraws a terminal line; between ports' lines it would only garble them.
  if (c != '\r') {
    line_ += c;
  }
  if (c == '\n') {
    EmitLine();
  }
  return ch;
}

std::streamsize LinePrefixBuffer::xsputn(const char* text, std::streamsize count) {
  for (std::streamsize i = 0; i < count; ++i) {
    overflow(traits_type::to_int_type(text[i]));
  }
  return count;
}

void LinePrefixBuffer::EmitLine() {
  const std::lock_guard<std::mutex> lock(mutex_);
  target_ << prefix_ << line_ << std::flush;
  line_.clear();
}

}  // namespace tarvel::cli
