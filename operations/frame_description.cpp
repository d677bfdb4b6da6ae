/*
 * Puts request and reply payloads into short phrases. Byte 0 is the command code and selects the
 * wording; the fields behind it are decoded by the device decoders or read as big-endian numbers
 * at fixed offsets. DescribeReply strips the top bit from the code first, so both directions share
 * CommandName. A payload too short for its fields still gets a description, with a question mark
 * or a byte count in their place.
 */
#include "operations/frame_description.h"

#include <array>
#include <cstdio>

#include "device/big_endian.h"
#include "device/command_codes.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/outcome.h"
#include "operations/fault_text.h"
#include "operations/number_text.h"
#include "timing/text_format.h"

namespace tarvel {
namespace {

std::string Code(std::uint8_t code) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", code);
  return text.data();
}

// Expects the request form of the code. A reply code must have its top bit cleared first, or it
// falls through to the default and is shown as a bare number.
std::string CommandName(std::uint8_t code) {
  switch (code) {
    case kCmdReadFirmwareVersion:
      return "version";
    case kCmdReadStatusCounters:
      return "status";
    case kCmdReadConfig:
      return "configuration read";
    case kCmdWriteConfig:
      return "configuration write";
    case kCmdBeginUpdate:
      return "update begin";
    case kCmdWriteUpdateBlock:
      return "update block";
    case kCmdEndUpdate:
      return "update end";
    default:
      return "command " + Code(code);
  }
}

// "slots 15/3/3/2 15/3/3/2 ..., listen can1": the codes in decimal, as tarvelctl shows them.
std::string ConfigFields(std::span<const std::uint8_t> payload) {
  // Callers have already read the code byte, so the payload is not empty here and the count
  // without that byte cannot go below zero.
  const Outcome<RepeaterConfig> decoded = DecodeConfigPayload(payload);
  if (!decoded) {
    return ByteCount(static_cast<std::int64_t>(payload.size()) - 1) +
           ", too short for a configuration";
  }
  const RepeaterConfig& config = *decoded;
  std::string text = "slots";
  for (const BitTiming& slot : config.slots) {
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap in " " + text.
    text += ' ';
    text += CodesText(slot);
  }
  // Only the value 1 counts as listening; any other value in a field reads as not listening.
  const std::string listen = config.listen_can0 == 1 && config.listen_can1 == 1 ? "can0 and can1"
                             : config.listen_can0 == 1                          ? "can0"
                             : config.listen_can1 == 1                          ? "can1"
                                                                                : "none";
  return text + ", listen " + listen;
}

// Big-endian fields after the code byte; nothing when the payload is too short for them.
std::string NumberAt(std::span<const std::uint8_t> payload, std::size_t at, std::size_t size) {
  // Offsets count from the code byte at 0: a field of 2 bytes at 5 needs a payload of at least 7
  // bytes, and with 6 it is shown as unknown.
  if (payload.size() < at + size) {
    return "?";
  }
  return std::to_string(ReadBigEndian(payload.subspan(at, size)));
}

}  // namespace

std::string DescribeRequest(std::span<const std::uint8_t> payload) {
  if (payload.empty()) {
    return "empty request";
  }
  const std::string name = CommandName(payload[0]);
  switch (payload[0]) {
    case kCmdWriteConfig:
      return name + ": " + ConfigFields(payload);
    case kCmdBeginUpdate: {
      std::string crc = "?";
      // 1 code byte, 4 bytes of size and 2 of CRC make 7. With 5 or 6 bytes the size is still
      // shown and only the CRC stays unknown.
      if (payload.size() >= 7) {
        std::array<char, 8> text{};
        std::snprintf(text.data(), text.size(), "0x%04X",
                      static_cast<unsigned>(ReadBigEndian(payload.subspan(5, 2))));
        crc = text.data();
      }
      return name + ": image of " + NumberAt(payload, 1, 4) + " bytes, CRC " + crc;
    }
    // The length shown is the one the request states in its own field, not a count of the data
    // bytes that follow.
    case kCmdWriteUpdateBlock:
      return name + ": offset " + NumberAt(payload, 1, 4) + ", " + NumberAt(payload, 5, 2) +
             " bytes";
    default:
      return name + " request";
  }
}

std::string DescribeReply(std::span<const std::uint8_t> payload) {
  if (payload.empty()) {
    return "empty reply";
  }
  const std::uint8_t code = payload[0];
  // Must come before the test of the top bit: the refusal code 0x7F has that bit clear and would
  // otherwise be described as a request code.
  if (code == kRefusalCode) {
    return "refused (" + Code(code) + ")";
  }
  if ((code & 0x80) == 0) {
    return "reply with the request code " + Code(code);
  }
  // A reply code is the request code with the top bit set: 0x95 becomes 0x15.
  const auto command = static_cast<std::uint8_t>(code & 0x7F);
  const std::string name = CommandName(command) + " reply";
  switch (command) {
    case kCmdReadFirmwareVersion: {
      const Outcome<FirmwareVersion> version = DecodeVersionReply(payload);
      return version ? name + ": " + std::to_string(version->major) + "." +
                           std::to_string(version->minor)
                     : name + ": " + ByteCount(static_cast<std::int64_t>(payload.size()) - 1) +
                           ", not a version";
    }
    case kCmdReadStatusCounters: {
      // The decoder serves only as a check of the payload here; the counter values themselves are
      // not put into the text.
      return DecodeCountersReply(payload)
                 ? name + ": " + std::to_string(kCounterCount) + " counters"
                 : name + ": " + ByteCount(static_cast<std::int64_t>(payload.size()) - 1) +
                       ", not the counters";
    }
    case kCmdReadConfig:
      return name + ": " + ConfigFields(payload);
    default:
      // A reply of nothing but its code byte is taken as an acknowledgement, for unknown commands
      // too. A payload of 3 bytes is reported as 2, without the code.
      return payload.size() == 1
                 ? name + ", acknowledged"
                 : name + ": " + ByteCount(static_cast<std::int64_t>(payload.size()) - 1);
  }
}

}  // namespace tarvel
