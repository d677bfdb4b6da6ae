// A LinkObserver that writes a readable line for every frame sent or received and for every
// receive window that ends without a reply, for `tarvelctl --trace`:
//
//        0 ms  tx  version request (try 1 of 3)  02 31 30 30 31 31 31 03
//      201 ms  --  no reply in 201 ms (try 1 of 3)
//      201 ms  tx  version request (try 2 of 3)  02 31 30 30 31 31 31 03
//      213 ms  rx  version reply: 1.3  02 31 30 38 31 30 31 30 33 39 35 03
//
// The link knows frames, not commands: what a payload means comes from the naming functions its
// owner gives. Times are milliseconds of the port's monotonic clock since origin_ms.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame_codec.h"
#include "link/link_observer.h"

namespace tarvel {

class WireTrace final : public LinkObserver {
 public:
  // Each finished line (without its newline) goes to sink, whole, so that one sink may serve the
  // traces of several ports.
  using LineSink = std::function<void(const std::string& line)>;
  // A payload in a few words ("update block: offset 512, 512 bytes").
  using Describe = std::function<std::string(std::span<const std::uint8_t> payload)>;
  struct Naming {
    Describe request;
    Describe reply;
  };
  // The frame's bytes after its description: none, the start of a long frame, or all of them.
  enum class RawBytes { kNone, kShortened, kAll };

  WireTrace(std::uint32_t origin_ms, RawBytes raw, Naming naming, LineSink sink);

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
  Naming naming_;
  LineSink sink_;
  int try_number_ = 0;
  int max_tries_ = 0;
  FrameCollector collector_;
  std::vector<std::uint8_t> unframed_;  // received since the last frame that was recognised
};

// Frames longer than kShortFrameBytes show their first kShortenedBytes bytes when shortened.
inline constexpr std::size_t kShortFrameBytes = 24;
inline constexpr std::size_t kShortenedBytes = 16;

// "02 31 30": the bytes in upper-case hex, separated by single spaces or by the separator given
// ("023130" with none).
std::string HexBytes(std::span<const std::uint8_t> bytes, std::string_view separator = " ");

}  // namespace tarvel
