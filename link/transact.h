// The request/reply exchange with the repeater over a SerialPort.
#pragma once

#include <cstdint>

#include "link/frame_codec.h"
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
int ReceiveFrame(SerialPort& port, std::uint8_t* reply);

// Sends the request and waits for a reply, at most kMaxSends times. Returns the reply payload
// length (payload at the start of reply, kReplyBufferSize bytes) or 0 when no reply was accepted;
// the reply buffer's contents are then undefined. Nothing is purged between tries, so a late reply
// to an earlier send is taken by a later window.
int Transact(SerialPort& port, const std::uint8_t* request, int length, std::uint8_t* reply);

}  // namespace tarvel
