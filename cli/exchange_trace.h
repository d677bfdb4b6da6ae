// The wire trace of tarvelctl (--trace, -v, -vv) on standard error: one line per frame sent or
// received, decoded into the command's name and its fields, and one per receive window that
// ended without a reply:
//
//        0 ms  tx  update block: offset 512, 512 bytes (try 1 of 3)  02 31 30 31 32 ... (1036
//        bytes)
//       41 ms  rx  update block reply, acknowledged  02 31 30 39 32 41 32 03
//      242 ms  --  no reply in 201 ms (try 1 of 3)
//
// Times are milliseconds of the port's monotonic clock since the origin.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "link/link_observer.h"

namespace tarvel::cli {

class ExchangeTrace final : public LinkObserver {
 public:
  // The frame's bytes after its description: none (-v), the start of a long frame (--trace), or
  // all of them (-vv).
  enum class RawBytes { kNone, kShortened, kAll };
  // Each finished line, without its newline, goes to the sink whole.
  using LineSink = std::function<void(const std::string& line)>;
  ExchangeTrace(std::uint32_t origin_ms, RawBytes raw, LineSink sink);

  void OnSend(std::uint32_t now_ms, int try_number, int max_tries,
              std::span<const std::uint8_t> frame, int written) override;
  void OnReceive(std::uint32_t now_ms, std::span<const std::uint8_t> bytes) override;
  void OnWindowEnd(std::uint32_t now_ms, std::uint32_t elapsed_ms,
                   std::optional<int> payload_length) override;

 private:
  std::string Stamp(std::uint32_t now_ms, const char* tag) const;
  std::string Raw(std::span<const std::uint8_t> bytes) const;

  std::uint32_t origin_ms_;
  RawBytes raw_;
  LineSink sink_;
  int try_number_ = 0;
  int max_tries_ = 0;
  FrameCollector collector_;
  std::vector<std::uint8_t> unframed_;  // received since the last frame that was recognised
};

// Frames longer than this are shortened to their first kShortenedBytes bytes.
inline constexpr std::size_t kShortFrameBytes = 24;
inline constexpr std::size_t kShortenedBytes = 16;

}  // namespace tarvel::cli
