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

// Encodes the payload as one frame and writes it. Returns what SerialPort::Write returned; 0 with
// nothing written when length is outside 0..kMaxRequestPayload or payload is missing.
int SendFrame(SerialPort& port, const std::uint8_t* payload, int length);

// Collects bytes for one receive window (kReceiveWindowMs) and returns the payload length of the
// first accepted frame, its payload at the start of reply (kReplyBufferSize bytes); 0 when the
// window passes without one, or at once for an accepted frame with an empty payload. Sleeps while
// nothing is queued. Bytes read after the accepted frame are dropped; bytes still queued stay.
// A port that the system reports gone ends the window at once.
int ReceiveFrame(SerialPort& port, std::uint8_t* reply);

// Sends the request and waits for its reply, at most kMaxSends times, and says how it ended: the
// reply payload (its first byte the request's code + 0x80), or why there is none. A valid frame
// with any other code but the refusal code answers an earlier request that came late: it is
// skipped and the same window goes on listening, so it is never taken for this request's answer.
// A port the system reports gone ends the exchange at once, without further tries; so does the
// port's stop check (kStopped, with how many times the request went out).
Outcome<std::vector<std::uint8_t>> Transact(SerialPort& port,
                                            std::span<const std::uint8_t> request);

// The same exchange with the reply copied to the start of reply (kReplyBufferSize bytes): its
// payload length, or 0 when none came (the buffer's contents are then undefined). A refusal counts
// as a reply here.
int Transact(SerialPort& port, const std::uint8_t* request, int length, std::uint8_t* reply);

}  // namespace tarvel
