// Injected faults: what the simulator does wrong, to which requests, and how often.
//   NAME [ARG] [all|code=HH|block=OFFSET] [count=N]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/model/sim_outcome.h"

namespace tarvel::sim {

enum class FaultKind {
  kSilent,       // no reply
  kDelay,        // the reply ARG ms late
  kBadChecksum,  // the checksum off by one
  kWrongCode,    // reply code ARG (default: the request's own code)
  kShort,        // the payload cut to ARG bytes (default: one byte short)
  kLowerCase,    // hex digits a-f in lower case
  kNoise,        // bytes (STX and ETX among them) before the frame
  kSplit,        // the frame in several writes, ARG ms apart (default 10)
  kHangupAfter,  // the line closed after ARG more reply frames (0: instead of the next reply)
};

// Every fault name, in the order of FaultKind.
std::span<const std::string_view> FaultNames();
std::string_view FaultName(FaultKind kind);
std::optional<FaultKind> FaultKindNamed(std::string_view name);

struct FaultTarget {
  enum class Kind { kAll, kCode, kBlock };
  Kind kind = Kind::kAll;
  std::uint32_t value = 0;  // the command code or the block offset

  bool Matches(std::span<const std::uint8_t> request) const;
  friend bool operator==(const FaultTarget&, const FaultTarget&) = default;
};

struct Fault {
  FaultKind kind = FaultKind::kSilent;
  std::optional<std::int64_t> arg;
  FaultTarget target;
  std::optional<std::int64_t> remaining;  // requests it still applies to; nothing: every one

  // The fault in the form that ParseFault reads.
  std::string Describe() const;
};

// One fault from its words, or why they do not make one.
SimOutcome<Fault> ParseFault(std::span<const std::string_view> words);

class FaultTable {
 public:
  // Adds the fault, replacing one of the same kind and target.
  void Set(const Fault& fault);
  // Removes the faults of that kind, or all of them; returns how many went.
  std::size_t Clear(std::optional<FaultKind> kind);
  const std::vector<Fault>& faults() const { return faults_; }

  // The faults that apply to this request, with their counts used up by one (a fault whose count
  // reaches zero goes). A hangup-after fault is among them only when its frames have run out.
  std::vector<Fault> Take(std::span<const std::uint8_t> request);
  // Called for each reply frame written: true when a hangup-after fault has run out now.
  bool CountReplyFrame(std::span<const std::uint8_t> request);

 private:
  std::vector<Fault> faults_;
};

}  // namespace tarvel::sim
