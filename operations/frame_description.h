// What a frame's payload means, in a few words, for the wire trace: the command's name and its
// fields ("update block: offset 512, 512 bytes"), never the raw bytes, which the trace adds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvel {

// A request the tool sends.
std::string DescribeRequest(std::span<const std::uint8_t> payload);
// A reply the repeater sends: the reply to a command, the refusal (0x7F), or an unknown code.
std::string DescribeReply(std::span<const std::uint8_t> payload);

}  // namespace tarvel
