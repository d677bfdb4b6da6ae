#include "link/transact.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "link/frame_codec.h"

namespace tarvel {
namespace {

bool ValidRequest(const std::uint8_t* payload, int length) {
  return length >= 0 && length <= kMaxRequestPayload && (payload != nullptr || length == 0);
}

std::vector<std::uint8_t> EncodeRequest(const std::uint8_t* payload, int length) {
  return EncodeFrame(std::span<const std::uint8_t>(payload, static_cast<std::size_t>(length)));
}

int WriteFrame(SerialPort& port, const std::vector<std::uint8_t>& frame, int try_number) {
  const int written = port.Write(frame.data(), static_cast<int>(frame.size()));
  if (LinkObserver* observer = port.observer()) {
    observer->OnSend(port.NowMs(), try_number, kMaxSends, frame, written);
  }
  return written;
}

}  // namespace

int SendFrame(SerialPort& port, const std::uint8_t* payload, int length) {
  if (!ValidRequest(payload, length)) {
    return 0;
  }
  return WriteFrame(port, EncodeRequest(payload, length), 1);
}

int ReceiveFrame(SerialPort& port, std::uint8_t* reply) {
  const std::uint32_t start_ms = port.NowMs();
  LinkObserver* const observer = port.observer();
  const auto window_end = [&](std::optional<int> payload_length) {
    if (observer != nullptr) {
      const std::uint32_t now_ms = port.NowMs();
      observer->OnWindowEnd(now_ms, now_ms - start_ms, payload_length);
    }
  };
  FrameCollector collector;
  std::array<std::uint8_t, kWindowBufferSize> window{};
  int window_used = 0;
  for (;;) {
    if ((port.GetEventMask() & kEventRxChar) != 0) {
      const int count =
          port.ReadQueued(window.data() + window_used, kWindowBufferSize - window_used);
      if (observer != nullptr && count > 0) {
        observer->OnReceive(port.NowMs(),
                            std::span<const std::uint8_t>(window.data() + window_used,
                                                          static_cast<std::size_t>(count)));
      }
      for (int i = 0; i < count; ++i) {
        if (collector.Push(window[static_cast<std::size_t>(window_used + i)])) {
          const std::span<const std::uint8_t> payload = collector.payload();
          if (reply != nullptr) {
            std::copy(payload.begin(), payload.end(), reply);
          }
          window_end(static_cast<int>(payload.size()));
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
      window_end(std::nullopt);
      return 0;
    }
    port.WaitForInput(kReceiveWindowMs + 1 - elapsed_ms);
  }
}

int Transact(SerialPort& port, const std::uint8_t* request, int length, std::uint8_t* reply) {
  // Every try sends the same bytes, so the frame is built once.
  const std::vector<std::uint8_t> frame =
      ValidRequest(request, length) ? EncodeRequest(request, length) : std::vector<std::uint8_t>{};
  for (int send = 0; send < kMaxSends; ++send) {
    if (!frame.empty()) {
      WriteFrame(port, frame, send + 1);
    }
    const int reply_length = ReceiveFrame(port, reply);
    if (reply_length != 0) {
      return reply_length;
    }
  }
  return 0;
}

}  // namespace tarvel
