/*
 * Keeps a table of injected faults and decides which of them apply to a request. ParseFault turns
 * words into a Fault, FaultTable::Set stores it, and Take hands out copies of the matching faults
 * while using up their counts. A hangup-after fault counts reply frames rather than requests, so
 * CountReplyFrame runs it down and Take returns it only when it stands at 0. For one request Take
 * comes first, and CountReplyFrame follows if a reply is written; both erase what has run out.
 */
#include "sim/model/faults.h"

#include <algorithm>
#include <array>

#include "device/big_endian.h"
#include "device/command_codes.h"
#include "link/wire_trace.h"
#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

// The position is the enum value: FaultName indexes with the kind and FaultKindNamed casts the
// index back, so a new FaultKind needs its name at the same place.
constexpr std::array<std::string_view, 9> kNames = {
    "silent",     "delay", "bad-checksum", "wrong-code",   "short",
    "lower-case", "noise", "split",        "hangup-after",
};

// Whether the fault takes ARG, and whether it must.
enum class ArgUse { kNone, kOptional, kRequired };

ArgUse ArgUseOf(FaultKind kind) {
  switch (kind) {
    case FaultKind::kDelay:
    case FaultKind::kHangupAfter:
      return ArgUse::kRequired;
    case FaultKind::kWrongCode:
    case FaultKind::kShort:
    case FaultKind::kSplit:
      return ArgUse::kOptional;
    // A kind that takes ARG has to be listed above; left to this branch, its value would be
    // rejected by ParseFault as unexpected.
    default:
      return ArgUse::kNone;
  }
}

std::string HexByte(std::int64_t value) {
  const auto byte = static_cast<std::uint8_t>(value);
  return HexBytes(std::span<const std::uint8_t>(&byte, 1), "");
}

// ARG: a reply code is hex (as on the wire), everything else a count of bytes, frames or ms.
std::optional<std::int64_t> ParseArg(FaultKind kind, std::string_view word) {
  // The same word reads differently by kind: "10" is 16 for wrong-code and ten for delay. The
  // length test holds the code to exactly two characters.
  if (kind == FaultKind::kWrongCode) {
    const auto bytes = ParseHexBytes(word);
    if (!bytes || bytes->size() != 1 || word.size() != 2) {
      return std::nullopt;
    }
    return bytes->front();
  }
  const auto value = ParseInteger(word);
  if (!value || *value < 0 || *value > 1'000'000) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::span<const std::string_view> FaultNames() {
  return kNames;
}

std::string_view FaultName(FaultKind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

std::optional<FaultKind> FaultKindNamed(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) {
      return static_cast<FaultKind>(i);
    }
  }
  return std::nullopt;
}

bool FaultTarget::Matches(std::span<const std::uint8_t> request) const {
  // Guards the request[0] reads below; an empty request matches nothing, not even an all target.
  if (request.empty()) {
    return false;
  }
  switch (kind) {
    case Kind::kAll:
      return true;
    case Kind::kCode:
      return request[0] == value;
    case Kind::kBlock:
      // The offset follows the code byte, most significant byte first: 00 00 01 00 matches
      // block=256. The size test has to come first, since subspan needs those four bytes to exist.
      return request[0] == kCmdWriteUpdateBlock && request.size() >= 5 &&
             ReadBigEndian(request.subspan(1, 4)) == value;
  }
  return false;
}

// The words come in an order ParseFault accepts, with ARG straight after the name: "delay 500
// block=256 count=2".
std::string Fault::Describe() const {
  std::string text(FaultName(kind));
  if (arg) {
    text += ' ';
    text += kind == FaultKind::kWrongCode ? HexByte(*arg) : std::to_string(*arg);
  }
  switch (target.kind) {
    case FaultTarget::Kind::kAll:
      text += " all";
      break;
    case FaultTarget::Kind::kCode:
      text += " code=" + HexByte(target.value);
      break;
    case FaultTarget::Kind::kBlock:
      text += " block=" + std::to_string(target.value);
      break;
  }
  if (remaining) {
    text += " count=" + std::to_string(*remaining);
  }
  return text;
}

// After the name and ARG, the target and count= may come in either order, once each; a repeated
// one falls through to the "unexpected" error.
SimOutcome<Fault> ParseFault(std::span<const std::string_view> words) {
  const auto fail = [](std::string message) -> SimOutcome<Fault> { return message; };
  if (words.empty()) {
    return fail("a fault name is missing");
  }
  const auto kind = FaultKindNamed(words[0]);
  if (!kind) {
    return fail("unknown fault '" + std::string(words[0]) + "'");
  }
  Fault fault;
  fault.kind = *kind;
  bool have_target = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "all" && !have_target) {
      have_target = true;
    } else if (word.starts_with("code=") && !have_target) {
      const auto code = ParseHexBytes(word.substr(5));
      if (!code || code->size() != 1 || word.size() != 7) {
        return fail("'" + std::string(word) + "': code=HH takes one hex byte");
      }
      fault.target = {FaultTarget::Kind::kCode, code->front()};
      have_target = true;
    } else if (word.starts_with("block=") && !have_target) {
      const auto offset = ParseInteger(word.substr(6));
      if (!offset || *offset < 0 || *offset > 0xFFFFFFFF) {
        return fail("'" + std::string(word) + "': block=OFFSET takes an offset");
      }
      fault.target = {FaultTarget::Kind::kBlock, static_cast<std::uint32_t>(*offset)};
      have_target = true;
    } else if (word.starts_with("count=") && !fault.remaining) {
      const auto count = ParseInteger(word.substr(6));
      if (!count || *count < 1) {
        return fail("'" + std::string(word) + "': count=N takes a number of 1 or more");
      }
      // remaining thus stays empty for this kind, which lets Take use a 0 there as its removal
      // mark.
      if (fault.kind == FaultKind::kHangupAfter) {
        return fail("hangup-after counts frames itself and takes no count=");
      }
      fault.remaining = count;
    } else if (i == 1 && ArgUseOf(fault.kind) != ArgUse::kNone) {
      fault.arg = ParseArg(fault.kind, word);
      if (!fault.arg) {
        return fail("'" + std::string(word) + "' is no value for " + std::string(words[0]));
      }
    } else {
      return fail("unexpected '" + std::string(word) + "'");
    }
  }
  if (ArgUseOf(fault.kind) == ArgUse::kRequired && !fault.arg) {
    return fail(std::string(words[0]) + " needs a value");
  }
  return fault;
}

void FaultTable::Set(const Fault& fault) {
  const auto same = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) {
    return f.kind == fault.kind && f.target == fault.target;
  });
  if (same != faults_.end()) {
    *same = fault;
  } else {
    faults_.push_back(fault);
  }
}

std::size_t FaultTable::Clear(std::optional<FaultKind> kind) {
  const std::size_t before = faults_.size();
  std::erase_if(faults_, [&](const Fault& f) { return !kind || f.kind == *kind; });
  return before - faults_.size();
}

// Copies go out before the count drops. With count=2 the first match leaves 1, the second leaves
// 0, and the fault is erased after the loop.
std::vector<Fault> FaultTable::Take(std::span<const std::uint8_t> request) {
  std::vector<Fault> applied;
  for (Fault& fault : faults_) {
    if (!fault.target.Matches(request)) {
      continue;
    }
    if (fault.kind == FaultKind::kHangupAfter) {
      // After 0 frames: the line goes instead of this reply.
      if (*fault.arg == 0) {
        applied.push_back(fault);
        // Marks the fault for the erase below; erasing inside the loop would invalidate the
        // iteration.
        fault.remaining = 0;
      }
      continue;
    }
    applied.push_back(fault);
    if (fault.remaining) {
      --*fault.remaining;
    }
  }
  std::erase_if(faults_, [](const Fault& f) { return f.remaining && *f.remaining <= 0; });
  return applied;
}

// Returns true on the frame that uses up ARG: with hangup-after 2 the first matching frame leaves
// 1, the second reports the hang-up and the fault is erased. The loop does not stop there, so
// other matching faults count this frame too.
bool FaultTable::CountReplyFrame(std::span<const std::uint8_t> request) {
  bool hang_up = false;
  for (Fault& fault : faults_) {
    if (fault.kind != FaultKind::kHangupAfter || !fault.target.Matches(request)) {
      continue;
    }
    // ARG counts down to the frame after which the line goes.
    if (*fault.arg <= 1) {
      fault.arg = 0;
      hang_up = true;
    } else {
      --*fault.arg;
    }
  }
  std::erase_if(faults_,
                [](const Fault& f) { return f.kind == FaultKind::kHangupAfter && *f.arg <= 0; });
  return hang_up;
}

}  // namespace tarvel::sim
