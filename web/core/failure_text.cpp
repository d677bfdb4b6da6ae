/*
 * Turns a failed exchange, port open or update into text for the operator. ClassifyFailure reduces
 * what was seen on the line to a Failure, and CommunicationFailureText words it; both need the
 * same observation, command and reply_bytes, because the second reads them again for its figures.
 * That text can then serve as the detail of UpdateOutcomeText, which adds what the ended update
 * means for the repeater. Nothing here keeps state: each text is built from the arguments alone.
 */
#include "web/core/failure_text.h"

#include <array>
#include <cstdio>

#include "device/command_codes.h"
#include "device/display_text.h"

namespace tarvel::web {
namespace {

// Two digits at least, so 10 gives "0x0A": four characters and the terminating null, which fit the
// 8 bytes. The cast supplies the unsigned int that %X expects.
std::string Hex8(std::uint8_t value) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(value));
  return text.data();
}

std::string Failed(std::string_view why) {
  return std::string(kCommunicationFailureText) + ": " + std::string(why);
}

}  // namespace

// The order of the tests decides. A lost line outranks anything received before it, and a decoded
// frame is judged before the byte count is looked at. With reply_bytes 5, a 3-byte payload is
// kWrongReply even though its code matches.
Failure ClassifyFailure(std::uint8_t command, std::size_t reply_bytes, const LineObservation& seen,
                        bool line_lost) {
  if (line_lost) {
    return Failure::kLineLost;
  }
  if (seen.last_reply) {
    const std::vector<std::uint8_t>& reply = *seen.last_reply;
    // The empty test must stay first: it keeps reply[0] from being read in a payload without
    // bytes.
    if (reply.empty() || reply[0] != ReplyCode(command) || reply.size() < reply_bytes) {
      return Failure::kWrongReply;
    }
  }
  return seen.bytes_received == 0 ? Failure::kNoReply : Failure::kNoValidFrame;
}

std::string CommunicationFailureText(Failure failure, std::uint8_t command, std::size_t reply_bytes,
                                     const LineObservation& seen) {
  switch (failure) {
    case Failure::kNone:
      return {};
    case Failure::kLineLost:
      return Failed(
          "the serial port has gone away (was the adapter unplugged?). Connect again to go on.");
    case Failure::kNoReply:
      return Failed(
          "no reply from the repeater (the request went out 3 times, 200 ms each). Check that "
          "it is powered and wired to the adapter.");
    case Failure::kNoValidFrame:
      return Failed(GroupedNumber(seen.bytes_received) +
                    " bytes came back, but no valid reply among them (a wrong checksum or "
                    "address, or a garbled line). Check the cable.");
    case Failure::kWrongReply: {
      // Dereferenced without a test: ClassifyFailure gives kWrongReply only when last_reply holds
      // a payload, so the observation must not be restarted between the two calls.
      const std::vector<std::uint8_t>& reply = *seen.last_reply;
      // With the right code, length is what made the reply wrong; otherwise the codes are shown,
      // or "(none)" for an empty payload.
      if (!reply.empty() && reply[0] == ReplyCode(command)) {
        return Failed("the reply " + Hex8(reply[0]) + " was too short (" +
                      std::to_string(reply.size()) + " bytes where " + std::to_string(reply_bytes) +
                      " are needed).");
      }
      return Failed("wrong reply: code " +
                    (reply.empty() ? std::string("(none)") : Hex8(reply[0])) + " to the request " +
                    Hex8(command) + ", which is answered with " + Hex8(ReplyCode(command)) + ".");
    }
  }
  return Failed("unknown");
}

std::string PortOpenFailureText(std::string_view browser_error) {
  const std::string head = std::string(kPortOpenFailureText) + ": ";
  // The browser's error names are matched as prefixes, so words after the name do not matter. Text
  // that matches no case is passed on unchanged after the heading.
  if (browser_error == "NoPortChosen" || browser_error.starts_with("NotFoundError")) {
    return head + "no port was chosen. Press Connect and pick the repeater's adapter in the list.";
  }
  if (browser_error.starts_with("InvalidStateError")) {
    return head + "the port is already open in this page. Disconnect first.";
  }
  if (browser_error.starts_with("NetworkError")) {
    return head +
           "the port is busy: another program (a terminal, tarvelctl, another browser tab) "
           "holds it. Close it there and connect again.";
  }
  if (browser_error.starts_with("SecurityError")) {
    return head + "the browser does not allow this page to use the port.";
  }
  return head + std::string(browser_error);
}

std::string UpdateOutcomeText(UpdateOutcome outcome, std::int32_t acknowledged_bytes,
                              std::int32_t image_bytes, Failure failure, std::string_view detail) {
  const std::string of_total =
      GroupedNumber(acknowledged_bytes) + " of " + GroupedNumber(image_bytes) + " bytes";
  std::string cause(detail);
  // A lost line replaces the caller's detail, whatever it says. The begin, block and end failures
  // open with this cause; the complete, rejected and stopped outcomes do not use it.
  if (failure == Failure::kLineLost) {
    cause =
        "The connection to the repeater was lost during the update (was the adapter "
        "unplugged?).";
  }
  switch (outcome) {
    case UpdateOutcome::kComplete:
      return std::string(kUpdateCompleteText) + ": " + GroupedNumber(image_bytes) +
             " bytes written and accepted.";
    case UpdateOutcome::kImageRejected:
      return ImageSizeProblem(image_bytes);
    case UpdateOutcome::kBeginFailed:
      return cause +
             " The repeater did not accept the start of the update; nothing was written, "
             "and it still runs its present firmware.";
    case UpdateOutcome::kBlockFailed:
      return cause + " The update stopped after " + of_total +
             ". The repeater holds an incomplete image and was never told that the image is "
             "complete, so it has not taken the new firmware. Run the update again: it starts "
             "from the beginning.";
    case UpdateOutcome::kEndFailed:
      return cause + " All " + GroupedNumber(image_bytes) +
             " bytes were acknowledged, but the repeater did not accept the end of the update, "
             "where it checks the image's length and CRC: it has not confirmed the new firmware. "
             "Run the update again.";
    case UpdateOutcome::kStopped:
      // The page never asks to stop; tarvelctl does on Ctrl-C.
      return "The update was stopped after " + of_total +
             ". Run the update again: it starts from the beginning.";
  }
  return cause;
}

// Both ends of the range are accepted: 1 byte and 16,777,216 bytes give an empty text, 0 and
// 16,777,217 a reason. The 64-bit parameter lets sizes beyond 32 bits be compared and shown
// intact.
std::string ImageSizeProblem(std::int64_t bytes) {
  if (bytes <= 0) {
    return "This file is empty: a firmware image holds 1 byte to 16 MiB. Nothing was sent.";
  }
  if (bytes > kMaxImageBytes) {
    return "This file holds " + GroupedNumber(bytes) + " bytes, more than the " +
           GroupedNumber(kMaxImageBytes) +
           " (16 MiB) that a firmware image may hold. Nothing was sent.";
  }
  return {};
}

}  // namespace tarvel::web
