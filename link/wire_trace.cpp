/*
 * Turns the link's notices of sends, received bytes and window ends into text lines for the sink.
 * A send stores its try numbers and clears the receive state; received bytes then go one by one
 * into a frame collector and, beside it, into a raw buffer that is emptied whenever a frame
 * completes. The window's end reports what that buffer still holds and takes the try numbers from
 * the last send, so each send has to be announced before its windows.
 */
#include "link/wire_trace.h"

#include <cstdio>
#include <utility>

namespace tarvel {
namespace {

std::string ByteCount(std::size_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * (2 + separator.size()));
  for (const std::uint8_t byte : bytes) {
    // Each byte adds two digits, so the text is empty only before the first byte and no separator
    // leads or trails.
    if (!text.empty()) {
      text += separator;
    }
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

WireTrace::WireTrace(std::uint32_t origin_ms, RawBytes raw, Naming naming, LineSink sink)
    : origin_ms_(origin_ms), raw_(raw), naming_(std::move(naming)), sink_(std::move(sink)) {}

std::string WireTrace::Stamp(std::uint32_t now_ms, const char* tag) const {
  // Ten digits at most, the unit, a two-letter tag and the spaces make 19 characters; snprintf
  // would cut a longer tag, not overrun.
  char stamp[32];
  // Unsigned difference: the clock may wrap during a long trace.
  std::snprintf(stamp, sizeof stamp, "%8lu ms  %s  ",
                static_cast<unsigned long>(now_ms - origin_ms_), tag);
  return stamp;
}

std::string WireTrace::Raw(std::span<const std::uint8_t> bytes) const {
  switch (raw_) {
    case RawBytes::kNone:
      return {};
    case RawBytes::kShortened:
      // An update block's frame is over a thousand bytes of hex digits in hex.
      if (bytes.size() > kShortFrameBytes) {
        // More than 24 bytes here, so taking the first 16 is in range: 25 bytes show 16 and "(25
        // bytes)", while 24 are shown whole.
        return "  " + HexBytes(bytes.first(kShortenedBytes)) + " ... (" + ByteCount(bytes.size()) +
               ")";
      }
      break;
    case RawBytes::kAll:
      break;
  }
  return "  " + HexBytes(bytes);
}

void WireTrace::OnSend(std::uint32_t now_ms, int try_number, int max_tries,
                       std::span<const std::uint8_t> frame, int written) {
  try_number_ = try_number;
  max_tries_ = max_tries;
  // A new request: whatever the last window left half-received belongs to no reply of this one.
  collector_.Reset();
  unframed_.clear();
  // A decoder of its own, so that the sent bytes never enter collector_, which follows the
  // replies.
  FrameCollector decoder;
  std::string description = "a request that is no frame";
  for (const std::uint8_t byte : frame) {
    if (decoder.Push(byte)) {
      description = naming_.request(decoder.payload());
    }
  }
  std::string line = Stamp(now_ms, "tx") + description + " (try " + std::to_string(try_number) +
                     " of " + std::to_string(max_tries) + ")";
  if (written != static_cast<int>(frame.size())) {
    line += ", only " + std::to_string(written) + " of " + ByteCount(frame.size()) + " written";
  }
  sink_(line + Raw(frame));
}

void WireTrace::OnReceive(std::uint32_t now_ms, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    // Stored before the push, so that the raw bytes include the one that completes the frame, and
    // any noise ahead of it.
    unframed_.push_back(byte);
    if (collector_.Push(byte)) {
      sink_(Stamp(now_ms, "rx") + naming_.reply(collector_.payload()) + Raw(unframed_));
      unframed_.clear();
    }
  }
}

void WireTrace::OnWindowEnd(std::uint32_t now_ms, std::uint32_t elapsed_ms,
                            std::optional<int> payload_length) {
  if (!unframed_.empty()) {
    sink_(Stamp(now_ms, "rx") + ByteCount(unframed_.size()) + " without a valid frame" +
          Raw(unframed_));
    unframed_.clear();
  }
  // OnReceive has already written the line for a reply with a payload; an empty one still gets the
  // line below.
  if (payload_length && *payload_length > 0) {
    return;
  }
  // A window run on its own, without a send, has no try to name.
  const std::string try_text = try_number_ == 0 ? std::string()
                                                : " (try " + std::to_string(try_number_) + " of " +
                                                      std::to_string(max_tries_) + ")";
  const std::string after = std::to_string(elapsed_ms) + " ms";
  sink_(
      Stamp(now_ms, "--") +
      (payload_length ? "empty reply after " + after + ", taken as none" : "no reply in " + after) +
      try_text);
}

}  // namespace tarvel
