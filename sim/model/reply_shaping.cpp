/*
 * Turns a reply payload into the bytes and timing that go on the line, with the applied faults
 * worked in. Faults that alter the payload come before framing, so the checksum covers the altered
 * payload and bad-checksum remains a separate choice. Noise is then put in front of the finished
 * frame, and delay and splitting are set last, when the byte count is known.
 */
#include "sim/model/reply_shaping.h"

#include <algorithm>
#include <array>

#include "link/frame_codec.h"

namespace tarvel::sim {
namespace {

// Line noise before a reply: stray bytes, an ETX outside a frame, and a frame start that the
// reply's own STX breaks off. A receiver that follows the frame rules ignores all of it.
constexpr std::array<std::uint8_t, 9> kNoise = {0x55, kEtx, 0xFF, kStx, '1', '0', '0', kEtx, 0x00};

std::uint8_t HexDigitLike(int nibble, bool lower_case) {
  if (nibble < 10) {
    return static_cast<std::uint8_t>('0' + nibble);
  }
  return static_cast<std::uint8_t>((lower_case ? 'a' : 'A') + nibble - 10);
}

// The frame of `payload` with its checksum off by one.
std::vector<std::uint8_t> FrameWithBadChecksum(std::span<const std::uint8_t> payload,
                                               bool lower_case) {
  std::vector<std::uint8_t> frame = EncodeFrame(payload, lower_case);
  std::uint8_t sum = kAddressByte;
  for (const std::uint8_t byte : payload) {
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  // The sum wraps in eight bits: FF becomes 00, which still differs from the true value. Its two
  // digits sit just before the frame's last byte, the high one first.
  const auto bad = static_cast<std::uint8_t>(sum + 1);
  frame[frame.size() - 3] = HexDigitLike(bad >> 4, lower_case);
  frame[frame.size() - 2] = HexDigitLike(bad & 0x0F, lower_case);
  return frame;
}

}  // namespace

// When several faults of one kind apply, the first one wins; Take returns them in table order.
const Fault* FindFault(std::span<const Fault> applied, FaultKind kind) {
  const auto it =
      std::find_if(applied.begin(), applied.end(), [&](const Fault& f) { return f.kind == kind; });
  return it == applied.end() ? nullptr : &*it;
}

ShapedReply ShapeReply(std::vector<std::uint8_t> payload, std::uint8_t request_code,
                       std::span<const Fault> applied) {
  if (const Fault* wrong = FindFault(applied, FaultKind::kWrongCode); wrong && !payload.empty()) {
    payload[0] = static_cast<std::uint8_t>(wrong->arg.value_or(request_code));
  }
  if (const Fault* cut = FindFault(applied, FaultKind::kShort)) {
    // An empty payload gives -1 here, which the max below raises to 0. The min keeps a large ARG
    // from lengthening the payload.
    const auto one_short = static_cast<std::int64_t>(payload.size()) - 1;
    const auto length =
        static_cast<std::size_t>(std::max<std::int64_t>(0, cut->arg.value_or(one_short)));
    payload.resize(std::min(length, payload.size()));
  }
  const bool lower_case = FindFault(applied, FaultKind::kLowerCase) != nullptr;
  ShapedReply reply;
  reply.bytes = FindFault(applied, FaultKind::kBadChecksum) != nullptr
                    ? FrameWithBadChecksum(payload, lower_case)
                    : EncodeFrame(payload, lower_case);
  if (FindFault(applied, FaultKind::kNoise) != nullptr) {
    reply.bytes.insert(reply.bytes.begin(), kNoise.begin(), kNoise.end());
  }
  if (const Fault* delay = FindFault(applied, FaultKind::kDelay)) {
    // Read without a default, because ParseFault accepts no delay without ARG.
    reply.delay = std::chrono::milliseconds(*delay->arg);
  }
  if (const Fault* split = FindFault(applied, FaultKind::kSplit)) {
    // Capped by the byte count so that no part is empty.
    reply.pieces = std::min(kSplitPieces, reply.bytes.size());
    reply.gap = std::chrono::milliseconds(split->arg.value_or(kDefaultSplitGapMs));
  }
  return reply;
}

}  // namespace tarvel::sim
