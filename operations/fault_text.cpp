/*
 * Puts a LinkFault into words: a phrase for what happened and, for silence or garbled bytes, a
 * question about what to check. Both functions switch on the failure kind and read the fault's
 * other fields only for the kinds that use them, such as the byte count for garbled input or the
 * reason for a lost line.
 */
#include "operations/fault_text.h"

#include <array>
#include <cstdio>

#include "link/transact.h"
#include "operations/number_text.h"

namespace tarvel {

std::string FaultText(const LinkFault& fault) {
  switch (fault.failure) {
    case Failure::kNoReply:
      return "no reply from the repeater (the request went out " + std::to_string(kMaxSends) +
             " times, " + std::to_string(kReceiveWindowMs) + " ms each)";
    case Failure::kGarbled: {
      // A count of zero or less stands for no known count, so the text then names no number.
      const std::string came = fault.bytes <= 0   ? "bytes came"
                               : fault.bytes == 1 ? "1 byte came"
                                                  : GroupedNumber(fault.bytes) + " bytes came";
      return came +
             ", but no valid reply among them (a wrong checksum or address, a reply too short, or "
             "a garbled line)";
    }
    case Failure::kRefused:
      return "the repeater refused the request";
    case Failure::kWrongReply: {
      std::array<char, 8> code{};
      // The mask keeps the code to two digits, so the text and its terminator take 5 of the 8
      // characters.
      std::snprintf(code.data(), code.size(), "0x%02X", static_cast<unsigned>(fault.code & 0xFF));
      return std::string("only replies to another request came (reply code ") + code.data() + ")";
    }
    case Failure::kLineLost:
      return "the port has gone (unplugged?)" +
             (fault.reason.empty() ? std::string() : ": " + fault.reason);
    case Failure::kStopped:
      return "interrupted (Ctrl-C)";
  }
  // Reached only by a value outside the cases above; with no default there, a compiler can warn
  // about an enumerator left out.
  return "unknown failure";
}

std::string FaultAdvice(const LinkFault& fault, std::string_view port) {
  const std::string name(port);
  switch (fault.failure) {
    case Failure::kNoReply:
      return "Is the repeater powered and its cable plugged in, and is " + name + " its port?";
    case Failure::kGarbled:
      // A valid reply that a command could not use (no count) is the repeater's own answer.
      if (fault.bytes <= 0) {
        return {};
      }
      return "Is another device on " + name +
             ", or does the device on it run at another line speed than 115200 bit/s?";
    default:
      return {};
  }
}

}  // namespace tarvel
