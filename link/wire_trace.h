// A LinkObserver that writes a readable line for every frame sent, every read and every receive
// window's end, for `tarvelctl --trace`:
//
//        0 ms  tx    8  02 31 30 30 31 31 31 03  (try 1 of 3)
//      201 ms  --  no reply in 201 ms (try 1 of 3)
//      201 ms  tx    8  02 31 30 30 31 31 31 03  (try 2 of 3)
//      213 ms  rx   12  02 31 30 38 31 30 31 30 33 39 35 03
//      213 ms  ok  reply of 3 bytes after 12 ms
//
// Times are milliseconds of the port's monotonic clock since origin_ms.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "link/link_observer.h"

namespace tarvel {

class WireTrace final : public LinkObserver {
 public:
  // Each finished line (without its newline) goes to sink, whole, so that one sink may serve the
  // traces of several ports.
  using LineSink = std::function<void(const std::string& line)>;
  WireTrace(std::uint32_t origin_ms, LineSink sink);

  void OnSend(std::uint32_t now_ms, int try_number, int max_tries,
              std::span<const std::uint8_t> frame, int written) override;
  void OnReceive(std::uint32_t now_ms, std::span<const std::uint8_t> bytes) override;
  void OnWindowEnd(std::uint32_t now_ms, std::uint32_t elapsed_ms,
                   std::optional<int> payload_length) override;

 private:
  std::string Stamp(std::uint32_t now_ms, const char* tag) const;

  std::uint32_t origin_ms_;
  LineSink sink_;
  int try_number_ = 0;
  int max_tries_ = 0;
};

// "02 31 30": the bytes in upper-case hex, separated by single spaces.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace tarvel
