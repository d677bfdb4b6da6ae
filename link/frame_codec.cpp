/*
 * Wraps payloads in checksummed hexadecimal text and recovers them from a byte stream. EncodeFrame
 * adds the address and payload bytes into an 8-bit sum and sends it last; FrameCollector::Push
 * gathers the characters after STX and at ETX has DecodeText recompute that sum. The collector
 * keeps its state between calls, so a frame may arrive spread over many reads.
 */
#include "link/frame_codec.h"

namespace tarvel {
namespace {

std::uint8_t HexDigit(int nibble, bool lower_case) {
  if (nibble < 10) {
    return static_cast<std::uint8_t>('0' + nibble);
  }
  return static_cast<std::uint8_t>((lower_case ? 'a' : 'A') + nibble - 10);
}

void AppendHex(std::vector<std::uint8_t>& frame, std::uint8_t byte, bool lower_case) {
  frame.push_back(HexDigit(byte >> 4, lower_case));
  frame.push_back(HexDigit(byte & 0x0F, lower_case));
}

// Every character has a value; the ones outside 0-9, a-f and A-F give values that simply make the
// checksum fail, which is how the repeater's own receiver has always treated them.
std::uint8_t CharValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') {
    return static_cast<std::uint8_t>(c - 0x30);
  }
  if (c >= 'a' && c <= 'f') {
    // Subtracting 0x57 maps 'a' (0x61) to 10, as 0x37 below does for 'A' (0x41).
    return static_cast<std::uint8_t>(c - 0x57);
  }
  return static_cast<std::uint8_t>(c - 0x37);
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> payload, bool lower_case) {
  std::vector<std::uint8_t> frame;
  frame.reserve(payload.size() * 2 + 6);
  frame.push_back(kStx);
  AppendHex(frame, kAddressByte, lower_case);
  // The sum starts with the address and wraps at 256: payload byte 0x01 gives 0x10 + 0x01 = 0x11,
  // so the text is "100111".
  std::uint8_t sum = kAddressByte;
  for (const std::uint8_t byte : payload) {
    AppendHex(frame, byte, lower_case);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  AppendHex(frame, sum, lower_case);
  frame.push_back(kEtx);
  return frame;
}

bool FrameCollector::Push(std::uint8_t byte) {
  if (byte == kStx) {
    collecting_ = true;
    text_length_ = 0;
    return false;
  }
  if (!collecting_) {
    return false;
  }
  if (byte == kEtx) {
    if (!DecodeText()) {
      return false;
    }
    collecting_ = false;
    text_length_ = 0;
    return true;
  }
  // Tested after ETX, so a text of exactly kTextBufferSize characters can still be decoded; one
  // more character would be stored past the end of text_.
  if (text_length_ == kTextBufferSize) {
    collecting_ = false;
    text_length_ = 0;
    return false;
  }
  text_[static_cast<std::size_t>(text_length_++)] = byte;
  return false;
}

void FrameCollector::Reset() {
  collecting_ = false;
  text_length_ = 0;
  payload_length_ = 0;
}

bool FrameCollector::DecodeText() {
  // An odd text would pair its last character with one the frame never sent.
  if (text_length_ % 2 != 0) {
    return false;
  }
  const int count = text_length_ / 2;
  // Address and checksum alone make two bytes: a valid frame with an empty payload.
  if (count < 2) {
    return false;
  }
  std::uint8_t sum = 0;
  for (int i = 0; i < count; ++i) {
    const auto high = CharValue(text_[static_cast<std::size_t>(2 * i)]);
    const auto low = CharValue(text_[static_cast<std::size_t>(2 * i + 1)]);
    const auto value = static_cast<std::uint8_t>(16 * high + low);
    decoded_[static_cast<std::size_t>(i)] = value;
    if (i < count - 1) {
      sum = static_cast<std::uint8_t>(sum + value);
    }
  }
  if (decoded_[0] != kAddressByte || decoded_[static_cast<std::size_t>(count - 1)] != sum) {
    return false;
  }
  // The payload changes only after both checks pass, so a rejected text leaves the previous one
  // readable.
  payload_length_ = count - 2;
  for (int i = 0; i < payload_length_; ++i) {
    payload_[static_cast<std::size_t>(i)] = decoded_[static_cast<std::size_t>(i + 1)];
  }
  return true;
}

}  // namespace tarvel
