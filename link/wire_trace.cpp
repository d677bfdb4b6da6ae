#include "link/wire_trace.h"

#include <cstdio>
#include <utility>

namespace tarvel {

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) {
      text += ' ';
    }
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

WireTrace::WireTrace(std::uint32_t origin_ms, LineSink sink)
    : origin_ms_(origin_ms), sink_(std::move(sink)) {}

std::string WireTrace::Stamp(std::uint32_t now_ms, const char* tag) const {
  char stamp[32];
  // Unsigned difference: the clock may wrap during a long trace.
  std::snprintf(stamp, sizeof stamp, "%8lu ms  %s  ",
                static_cast<unsigned long>(now_ms - origin_ms_), tag);
  return stamp;
}

void WireTrace::OnSend(std::uint32_t now_ms, int try_number, int max_tries,
                       std::span<const std::uint8_t> frame, int written) {
  try_number_ = try_number;
  max_tries_ = max_tries;
  char length[16];
  std::snprintf(length, sizeof length, "%4zu  ", frame.size());
  std::string line = Stamp(now_ms, "tx") + length + HexBytes(frame) + "  (try " +
                     std::to_string(try_number) + " of " + std::to_string(max_tries) + ")";
  if (written != static_cast<int>(frame.size())) {
    line += ", only " + std::to_string(written) + " bytes written";
  }
  sink_(line);
}

void WireTrace::OnReceive(std::uint32_t now_ms, std::span<const std::uint8_t> bytes) {
  char length[16];
  std::snprintf(length, sizeof length, "%4zu  ", bytes.size());
  sink_(Stamp(now_ms, "rx") + length + HexBytes(bytes));
}

void WireTrace::OnWindowEnd(std::uint32_t now_ms, std::uint32_t elapsed_ms,
                            std::optional<int> payload_length) {
  const std::string after = std::to_string(elapsed_ms) + " ms";
  // A window run on its own, without a send, has no try to name.
  const std::string try_text = try_number_ == 0 ? std::string()
                                                : " (try " + std::to_string(try_number_) + " of " +
                                                      std::to_string(max_tries_) + ")";
  if (!payload_length) {
    sink_(Stamp(now_ms, "--") + "no reply in " + after + try_text);
  } else if (*payload_length == 0) {
    sink_(Stamp(now_ms, "--") + "empty reply after " + after + ", taken as none" + try_text);
  } else {
    sink_(Stamp(now_ms, "ok") + "reply of " + std::to_string(*payload_length) + " bytes after " +
          after);
  }
}

}  // namespace tarvel
