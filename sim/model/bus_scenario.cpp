/*
 * Turns the words of a bus command into a BusCommand and back into text. ParseBusCommand takes off
 * an optional channel, handles near-wrap and restart, which concern both buses, and looks any
 * other name up in kKinds. The Describe methods read the same table, so what they write for a
 * parsed command parses back to an equal one. Nothing here touches a bus; a refused command yields
 * only its message.
 */
#include "sim/model/bus_scenario.h"

#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

// One day. At 20,000 frames a second that is 1,728,000,000 frames, below 2^32, so near-wrap can
// still place such a counter that far before its wrap. The error texts below spell the limit out
// and must change with it.
constexpr std::int64_t kMostSeconds = 86'400;

// One row per scenario, used for both parsing and describing. A kind without a row cannot be
// parsed and is described as "?".
struct KindName {
  ChannelBusKind kind;
  std::string_view name;
  bool takes_rate;
};
constexpr KindName kKinds[] = {
    {ChannelBusKind::kQuiet, "quiet", false},         {ChannelBusKind::kTraffic, "traffic", true},
    {ChannelBusKind::kOtherRate, "other-rate", true}, {ChannelBusKind::kAlone, "alone", false},
    {ChannelBusKind::kNoise, "noise", true},
};

// Gives the message the outcome's type, so that callers can return it as the failure.
SimOutcome<BusCommand> Fail(std::string text) {
  return text;
}

// A whole number in [low, high] from one word.
std::optional<std::int64_t> Number(std::string_view word, std::int64_t low, std::int64_t high) {
  const auto value = ParseInteger(word);
  // Text that is no number and a number out of range both give nothing, so one message at the
  // caller covers both.
  if (!value || *value < low || *value > high) {
    return std::nullopt;
  }
  return value;
}

SimOutcome<BusCommand> ParseRestart(std::span<const std::string_view> args) {
  BusCommand command;
  if (args.empty()) {
    command.kind = BusCommand::Kind::kRestart;
    return command;
  }
  if (args.size() == 1 && args[0] == "off") {
    command.kind = BusCommand::Kind::kRestartOff;
    return command;
  }
  if (args.size() == 2 && (args[0] == "in" || args[0] == "every")) {
    const auto seconds = Number(args[1], 1, kMostSeconds);
    if (!seconds) {
      return Fail("restart " + std::string(args[0]) + " takes seconds, 1 to 86400");
    }
    // The period counts from the time the command is applied, which is not known here; only the
    // seconds are kept.
    command.kind = args[0] == "in" ? BusCommand::Kind::kRestartIn : BusCommand::Kind::kRestartEvery;
    command.seconds = *seconds;
    return command;
  }
  return Fail("restart takes nothing, in S, every S or off");
}

}  // namespace

std::string ChannelBus::Describe() const {
  for (const KindName& entry : kKinds) {
    if (entry.kind == kind) {
      return std::string(entry.name) +
             (entry.takes_rate ? " " + std::to_string(frames_per_s) : std::string());
    }
  }
  return "?";
}

std::string BusCommand::Describe() const {
  switch (kind) {
    case Kind::kScenario:
      // Without a channel there is no prefix: "noise 500" means both buses, "can1 noise 500" one.
      return (channel ? "can" + std::to_string(*channel) + " " : std::string()) + bus.Describe();
    case Kind::kNearWrap:
      return "near-wrap " + std::to_string(seconds);
    case Kind::kRestart:
      return "restart";
    case Kind::kRestartIn:
      return "restart in " + std::to_string(seconds);
    case Kind::kRestartEvery:
      return "restart every " + std::to_string(seconds);
    case Kind::kRestartOff:
      return "restart off";
  }
  return "?";
}

SimOutcome<BusCommand> ParseBusCommand(std::span<const std::string_view> words) {
  if (words.empty()) {
    return Fail(
        "bus takes a scenario: quiet, traffic N, other-rate [N], alone, noise [N], "
        "near-wrap [S] or restart");
  }
  BusCommand command;
  if (words[0] == "can0" || words[0] == "can1") {
    command.channel = words[0] == "can0" ? 0 : 1;
    words = words.subspan(1);
    if (words.empty()) {
      return Fail(
          "a channel takes a scenario: quiet, traffic N, other-rate [N], alone "
          "or noise [N]");
    }
  }
  const std::string_view name = words[0];
  const auto args = words.subspan(1);
  // After can0 or can1 this is skipped, as is restart, so "can0 near-wrap" ends at the unknown
  // scenario message.
  if (!command.channel && name == "near-wrap") {
    command.kind = BusCommand::Kind::kNearWrap;
    command.seconds = kDefaultNearWrapSeconds;
    if (args.size() > 1) {
      return Fail("near-wrap takes one number of seconds");
    }
    if (args.size() == 1) {
      const auto seconds = Number(args[0], 1, kMostSeconds);
      if (!seconds) {
        return Fail("near-wrap takes seconds, 1 to 86400");
      }
      command.seconds = *seconds;
    }
    return command;
  }
  if (!command.channel && name == "restart") {
    return ParseRestart(args);
  }
  for (const KindName& entry : kKinds) {
    if (entry.name != name) {
      continue;
    }
    command.bus.kind = entry.kind;
    if (!entry.takes_rate) {
      if (!args.empty()) {
        return Fail(std::string(name) + " takes nothing more");
      }
      return command;
    }
    // Traffic must name its rate; other-rate and noise may leave it out and get the default of
    // 500.
    const bool needs_rate = entry.kind == ChannelBusKind::kTraffic;
    if (args.size() > 1 || (needs_rate && args.empty())) {
      return Fail(std::string(name) + (needs_rate ? " takes" : " takes at most") +
                  " one number of frames a second");
    }
    command.bus.frames_per_s = kDefaultBusFramesPerSecond;
    if (args.size() == 1) {
      // Zero is refused: a bus whose nodes send nothing is "quiet".
      const auto rate = Number(args[0], 1, kMostBusFramesPerSecond);
      if (!rate) {
        return Fail(std::string(name) + " takes frames a second, 1 to 20000");
      }
      command.bus.frames_per_s = *rate;
    }
    return command;
  }
  return Fail("unknown bus scenario '" + std::string(name) +
              "' (quiet, traffic N, other-rate [N], alone, noise [N], near-wrap [S], "
              "restart)");
}

}  // namespace tarvel::sim
