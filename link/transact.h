// The request/reply exchange with the repeater over a SerialPort.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "link/frame_codec.h"
#include "link/outcome.h"
#include "link/serial_port.h"

namespace tarvel {

// Length of one receive window, measured from its start, and the number of sends per request.
inline constexpr std::uint32_t kReceiveWindowMs = 200;
inline constexpr int kMaxSends = 3;

// Why SendFrame sent nothing: a payload longer than kMaxRequestPayload, or a port that took no
// byte of the frame (closed, or the write failed).
enum class SendProblem : std::uint8_t { kTooLong, kNotWritten };

// Encodes the payload as one frame and writes it: the bytes written, or why none were.
Outcome<int, SendProblem> SendFrame(SerialPort& port, std::span<const std::uint8_t> payload);

// Collects bytes for one receive window (kReceiveWindowMs): the payload of the first accepted
// frame, at once also when it is empty; or, when the window passes without one, its fault (no
// reply, garbled with the bytes that came, the line lost, stopped). Sleeps while nothing is queued.
// Bytes read after the accepted frame are dropped; bytes still queued stay. A port that the system
// reports gone ends the window at once.
Outcome<std::vector<std::uint8_t>> ReceiveFrame(SerialPort& port);

// Sends the request and waits for its reply, at most kMaxSends times, and says how it ended: the
// reply payload (its first byte the request's code + 0x80), or why there is none. A valid frame
// with any other code but the refusal code answers an earlier request that came late: it is
// skipped and the same window goes on listening, so it is never taken for this request's answer.
// A frame with an empty payload counts as none. A port the system reports gone ends the exchange
// at once, without further tries; so does the port's stop check (kStopped, with how many times
// the request went out). A request longer than kMaxRequestPayload is not sent.
Outcome<std::vector<std::uint8_t>> Transact(SerialPort& port,
                                            std::span<const std::uint8_t> request);

}  // namespace tarvel
