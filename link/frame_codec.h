// The repeater's frame format: hexadecimal text between STX and ETX, led by the address byte and
// closed by an additive checksum. Pure code, no I/O: the tool and the simulator share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvel {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kAddressByte = 0x10;

// Buffer sizes of the exchange. A request frame is built in kFrameBufferSize bytes, so a request
// payload has at most kMaxRequestPayload bytes; a reply text of kTextBufferSize characters decodes
// to at most kReplyBufferSize bytes.
inline constexpr int kFrameBufferSize = 4000;
inline constexpr int kMaxRequestPayload = (kFrameBufferSize - 6) / 2;
inline constexpr int kWindowBufferSize = 4000;
inline constexpr int kTextBufferSize = 4000;
inline constexpr int kReplyBufferSize = 2000;

// Length on the wire of a frame carrying payload_length bytes.
constexpr int FrameLength(int payload_length) {
  return 2 * payload_length + 6;
}

// The whole frame for one payload: STX, address, payload, checksum (two hexadecimal characters
// each, high nibble first), ETX. The tool sends upper-case letters; lower_case exists so that a
// test peer can send the lower-case form that receivers must also accept.
std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> payload,
                                      bool lower_case = false);

// Receives a byte stream and recognises frames in it.
// - STX starts a frame with an empty text, also in the middle of one.
// - Outside a frame every byte is ignored (a stray ETX included).
// - ETX ends the text: it is decoded pairwise (digits, lower-case a-f, and c - 0x37 for any other
//   character) and accepted when it has an even length, at least two decoded bytes, the address
//   byte first and a matching checksum last. A rejected text stays: collection goes on after it
//   and the next ETX decodes the longer text.
// - A text that would grow past kTextBufferSize characters drops the frame; the next STX starts
// over.
class FrameCollector {
 public:
  // True when this byte completed an accepted frame; payload() then holds its payload (which may be
  // empty) until the next accepted frame or Reset(). Collection stops until the next STX.
  bool Push(std::uint8_t byte);
  std::span<const std::uint8_t> payload() const {
    return {payload_.data(), static_cast<std::size_t>(payload_length_)};
  }
  bool collecting() const { return collecting_; }
  // Forgets the frame being collected and the last payload.
  void Reset();

 private:
  bool DecodeText();

  std::array<std::uint8_t, kTextBufferSize> text_{};
  std::array<std::uint8_t, kReplyBufferSize> decoded_{};
  std::array<std::uint8_t, kReplyBufferSize> payload_{};
  int text_length_ = 0;
  int payload_length_ = 0;
  bool collecting_ = false;
};

}  // namespace tarvel
