#include "link/transact.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "link/frame_codec.h"

namespace tarvel {

int SendFrame(SerialPort& port, const std::uint8_t* payload, int length) {
  if (length < 0 || length > kMaxRequestPayload || (payload == nullptr && length > 0)) {
    return 0;
  }
  const std::vector<std::uint8_t> frame =
      EncodeFrame(std::span<const std::uint8_t>(payload, static_cast<std::size_t>(length)));
  return port.Write(frame.data(), static_cast<int>(frame.size()));
}

int ReceiveFrame(SerialPort& port, std::uint8_t* reply) {
  const std::uint32_t start_ms = port.NowMs();
  FrameCollector collector;
  std::array<std::uint8_t, kWindowBufferSize> window{};
  int window_used = 0;
  for (;;) {
    if ((port.GetEventMask() & kEventRxChar) != 0) {
      const int count =
          port.ReadQueued(window.data() + window_used, kWindowBufferSize - window_used);
      for (int i = 0; i < count; ++i) {
        if (collector.Push(window[static_cast<std::size_t>(window_used + i)])) {
          const std::span<const std::uint8_t> payload = collector.payload();
          if (reply != nullptr) {
            std::copy(payload.begin(), payload.end(), reply);
          }
          return static_cast<int>(payload.size());
        }
      }
      window_used += count;
      if (window_used == kWindowBufferSize) {
        // The window is full: the frame that straddles its end is given up, and collection
        // starts afresh at the next STX in an emptied window.
        collector.Reset();
        window_used = 0;
      }
    }
    // Unsigned difference: a wrap of the millisecond counter does no harm.
    const std::uint32_t elapsed_ms = port.NowMs() - start_ms;
    if (elapsed_ms > kReceiveWindowMs) {
      return 0;
    }
    port.WaitForInput(kReceiveWindowMs + 1 - elapsed_ms);
  }
}

int Transact(SerialPort& port, const std::uint8_t* request, int length, std::uint8_t* reply) {
  for (int send = 0; send < kMaxSends; ++send) {
    SendFrame(port, request, length);
    const int reply_length = ReceiveFrame(port, reply);
    if (reply_length != 0) {
      return reply_length;
    }
  }
  return 0;
}

}  // namespace tarvel
