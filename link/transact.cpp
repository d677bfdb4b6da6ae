#include "link/transact.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "link/frame_codec.h"

namespace tarvel {
namespace {

bool ValidRequest(std::span<const std::uint8_t> payload) {
  return payload.size() <= static_cast<std::size_t>(kMaxRequestPayload);
}

int WriteFrame(SerialPort& port, const std::vector<std::uint8_t>& frame, int try_number) {
  const int written = port.Write(frame.data(), static_cast<int>(frame.size()));
  if (LinkObserver* observer = port.observer()) {
    observer->OnSend(port.NowMs(), try_number, kMaxSends, frame, written);
  }
  return written;
}

// What a window saw besides the reply it looked for: the fault of an exchange without one.
struct WindowSeen {
  std::int64_t bytes = 0;                  // bytes that came, in every window
  std::optional<std::uint8_t> other_code;  // a valid frame answering another request came
  bool stopped = false;                    // the port's stop check ended a window
  int sends = 0;                           // how often the request went out
};

// With a stop check on the port, no wait lasts longer than this, so a stop is seen within it
// also where the system's wait does not end early on a signal (Windows).
constexpr std::uint32_t kStopPollMs = 20;

// Waits for input at most timeout_ms, or less where the port's stop check must be asked.
void WaitAWhile(SerialPort& port, std::uint32_t timeout_ms) {
  port.WaitForInput(port.HasStopCheck() ? std::min(timeout_ms, kStopPollMs) : timeout_ms);
}

// True for the replies a request with this code accepts: its own reply code and the refusal.
bool Answers(std::span<const std::uint8_t> payload, std::optional<std::uint8_t> request_code) {
  if (!request_code || payload.empty()) {
    return true;
  }
  const auto own = static_cast<std::uint8_t>(*request_code + 0x80U);
  return payload[0] == own || payload[0] == kRefusalCode;
}

// The fault of windows that took no reply: the line lost, a stop, only replies to other
// requests, bytes without a valid frame, or nothing at all.
LinkFault FaultOf(SerialPort& port, const WindowSeen& seen) {
  if (const SerialError lost = port.LineLost(); lost.code != 0) {
    return LinkFault{Failure::kLineLost, lost.code, lost.message};
  }
  if (seen.stopped) {
    return LinkFault{Failure::kStopped, seen.sends, {}};
  }
  if (seen.other_code) {
    return LinkFault{Failure::kWrongReply, *seen.other_code, {}};
  }
  return seen.bytes > 0 ? LinkFault{Failure::kGarbled, 0, {}, seen.bytes}
                        : LinkFault{Failure::kNoReply, 0, {}};
}

// One receive window: the payload of the first accepted frame that answers request_code (any
// frame without one), at once also for an empty payload; or the fault of a window that passes
// without one or ends at once with the line lost (seen then also counts what this window saw).
Outcome<std::vector<std::uint8_t>> CollectWindow(SerialPort& port,
                                                 std::optional<std::uint8_t> request_code,
                                                 WindowSeen& seen) {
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
      seen.bytes += count;
      if (observer != nullptr && count > 0) {
        observer->OnReceive(port.NowMs(),
                            std::span<const std::uint8_t>(window.data() + window_used,
                                                          static_cast<std::size_t>(count)));
      }
      for (int i = 0; i < count; ++i) {
        if (!collector.Push(window[static_cast<std::size_t>(window_used + i)])) {
          continue;
        }
        const std::span<const std::uint8_t> payload = collector.payload();
        if (!Answers(payload, request_code)) {
          seen.other_code = payload[0];
          continue;
        }
        window_end(static_cast<int>(payload.size()));
        return std::vector<std::uint8_t>(payload.begin(), payload.end());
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
    seen.stopped = port.StopRequested();
    if (elapsed_ms > kReceiveWindowMs || port.LineLost().code != 0 || seen.stopped) {
      window_end(std::nullopt);
      return FaultOf(port, seen);
    }
    WaitAWhile(port, kReceiveWindowMs + 1 - elapsed_ms);
  }
}

// How long after its send a reply that never came may still come: as late as the latest reply
// that was taken (measured from the first send, which it may have answered), plus a margin for the
// repeater's own jitter; for an exchange that took none, the whole of its three windows.
constexpr std::uint32_t kLateReplyMarginMs = 50;

void NoteUnansweredSends(SerialPort& port, int sends, bool answered, std::uint32_t first_sent_ms,
                         std::uint32_t last_sent_ms) {
  const int unanswered = answered ? sends - 1 : sends;
  if (unanswered <= 0) {
    return;
  }
  const std::uint32_t delay_ms =
      answered ? port.NowMs() - first_sent_ms : kMaxSends * kReceiveWindowMs;
  const std::uint32_t until_ms = last_sent_ms + delay_ms + kLateReplyMarginMs;
  SerialPort::LateReplies& late = port.late_replies();
  // Unsigned difference read as signed: the later deadline wins across a wrap of the clock.
  if (late.count == 0 || static_cast<std::int32_t>(until_ms - late.until_ms) > 0) {
    late.until_ms = until_ms;
  }
  late.count += unanswered;
}

// Lets the replies that earlier sends may still bring arrive and drops them, until as many frames
// came as were owed or their time is over. Without this, a late answer to an earlier request with
// the same code would be taken for the answer to the next one: a read-back right after a write
// would show what the repeater held before it.
void LetLateRepliesPass(SerialPort& port) {
  SerialPort::LateReplies& late = port.late_replies();
  LinkObserver* const observer = port.observer();
  FrameCollector collector;
  std::array<std::uint8_t, kWindowBufferSize> buffer{};
  while (late.count > 0 && port.LineLost().code == 0 && !port.StopRequested()) {
    const auto left_ms = static_cast<std::int32_t>(late.until_ms - port.NowMs());
    if (left_ms <= 0) {
      break;
    }
    const int count = (port.GetEventMask() & kEventRxChar) != 0
                          ? port.ReadQueued(buffer.data(), kWindowBufferSize)
                          : 0;
    if (count <= 0) {
      WaitAWhile(port, static_cast<std::uint32_t>(left_ms));
      continue;
    }
    if (observer != nullptr) {
      observer->OnReceive(port.NowMs(), std::span<const std::uint8_t>(
                                            buffer.data(), static_cast<std::size_t>(count)));
    }
    for (int i = 0; i < count && late.count > 0; ++i) {
      if (collector.Push(buffer[static_cast<std::size_t>(i)])) {
        --late.count;
      }
    }
  }
  late = {};
}

}  // namespace

Outcome<int, SendProblem> SendFrame(SerialPort& port, std::span<const std::uint8_t> payload) {
  if (!ValidRequest(payload)) {
    return SendProblem::kTooLong;
  }
  const int written = WriteFrame(port, EncodeFrame(payload), 1);
  if (written <= 0) {
    return SendProblem::kNotWritten;
  }
  return written;
}

Outcome<std::vector<std::uint8_t>> ReceiveFrame(SerialPort& port) {
  WindowSeen seen;
  return CollectWindow(port, std::nullopt, seen);
}

Outcome<std::vector<std::uint8_t>> Transact(SerialPort& port,
                                            std::span<const std::uint8_t> request) {
  // Every try sends the same bytes, so the frame is built once; a request too long for a frame
  // sends nothing, and its windows listen all the same.
  const bool valid = ValidRequest(request);
  const std::vector<std::uint8_t> frame =
      valid ? EncodeFrame(request) : std::vector<std::uint8_t>{};
  const std::optional<std::uint8_t> request_code =
      valid && !request.empty() ? std::optional<std::uint8_t>(request[0]) : std::nullopt;
  LetLateRepliesPass(port);
  WindowSeen seen;
  std::uint32_t first_sent_ms = 0;
  std::uint32_t last_sent_ms = 0;
  int& sends = seen.sends;
  for (int send = 0; send < kMaxSends; ++send) {
    if (port.StopRequested()) {
      seen.stopped = true;
      break;
    }
    if (!frame.empty()) {
      last_sent_ms = port.NowMs();
      if (send == 0) {
        first_sent_ms = last_sent_ms;
      }
      WriteFrame(port, frame, send + 1);
      ++sends;
    }
    // A frame with an empty payload ends its window at once and counts as none.
    Outcome<std::vector<std::uint8_t>> reply = CollectWindow(port, request_code, seen);
    if (reply && !reply->empty()) {
      NoteUnansweredSends(port, sends, true, first_sent_ms, last_sent_ms);
      if ((*reply)[0] == kRefusalCode && (request.empty() || request[0] != kRefusalCode)) {
        return Failure::kRefused;
      }
      return reply;
    }
    if (port.LineLost().code != 0 || seen.stopped) {
      break;  // no try can reach a port that has gone, and none is wanted after a stop
    }
  }
  NoteUnansweredSends(port, sends, false, first_sent_ms, last_sent_ms);
  return FaultOf(port, seen);
}

}  // namespace tarvel
