// What an exchange reports to someone watching the line (a wire trace): every frame written, every
// byte read and the end of every receive window. The port holds at most one, not owned; with none
// attached the exchange pays one pointer test per event.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tarvel {

class LinkObserver {
 public:
  virtual ~LinkObserver() = default;

  // A request frame went out (try counts from 1); written is what the port reported writing.
  virtual void OnSend(std::uint32_t now_ms, int try_number, int max_tries,
                      std::span<const std::uint8_t> frame, int written) = 0;
  // Bytes taken from the port during a receive window, as they were read.
  virtual void OnReceive(std::uint32_t now_ms, std::span<const std::uint8_t> bytes) = 0;
  // A receive window ended after elapsed_ms: with the payload length of the accepted frame
  // (0 for an empty one, which counts as no reply), or nullopt when none was accepted.
  virtual void OnWindowEnd(std::uint32_t now_ms, std::uint32_t elapsed_ms,
                           std::optional<int> payload_length) = 0;
};

}  // namespace tarvel
