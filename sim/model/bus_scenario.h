// What the simulated buses do, in the words the command line (--bus) and the control channel
// ("bus ...") take:
//   [can0|can1] quiet | traffic N | other-rate [N] | alone | noise [N]
//   near-wrap [S]
//   restart [in S | every S | off]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/model/sim_outcome.h"

namespace tarvel::sim {

// The most frames a second a scenario's bus carries: at 1 Mbit/s the shortest frame with its
// interframe space takes 47 bits, so a bus carries at most about 21,000 frames a second.
inline constexpr std::int64_t kMostBusFramesPerSecond = 20'000;
// The frames a second of the bus's other nodes when other-rate or noise names none.
inline constexpr std::int64_t kDefaultBusFramesPerSecond = 500;
// How many seconds before the wrap near-wrap puts the counters when it names none.
inline constexpr std::int64_t kDefaultNearWrapSeconds = 5;

enum class ChannelBusKind {
  kQuiet,      // the bus's nodes send nothing (they still acknowledge the channel's frames)
  kTraffic,    // its other nodes send N frames a second, all received whole
  kOtherRate,  // the bus runs at a bit rate other than the channel's: every frame is an error
  kAlone,      // no other node on the bus: nothing acknowledges the channel's frames
  kNoise,      // N frames a second, one in kNoiseOneIn hit by noise and sent again
};

// One frame in this many is hit by noise on a noisy bus (and each of the channel's own).
inline constexpr std::int64_t kNoiseOneIn = 50;

struct ChannelBus {
  ChannelBusKind kind = ChannelBusKind::kQuiet;
  // The frames a second the bus's other nodes send (traffic, other-rate, noise); 0 otherwise.
  std::int64_t frames_per_s = 0;

  // "quiet", "traffic 800", "other-rate 500", "alone", "noise 500".
  std::string Describe() const;
  friend bool operator==(const ChannelBus&, const ChannelBus&) = default;
};

struct BusCommand {
  enum class Kind {
    kScenario,      // a channel's bus (or both)
    kNearWrap,      // every moving counter `seconds` before its wrap past 2^32
    kRestart,       // the repeater restarts now: the counters start again from zero
    kRestartIn,     // ... once, `seconds` from now
    kRestartEvery,  // ... every `seconds`, from now on
    kRestartOff,    // no restart to come
  };
  Kind kind = Kind::kScenario;
  std::optional<int> channel;  // kScenario: 0 or 1; nothing for both
  ChannelBus bus;              // kScenario
  std::int64_t seconds = 0;    // kNearWrap, kRestartIn, kRestartEvery

  // The command in the words ParseBusCommand reads.
  std::string Describe() const;
  friend bool operator==(const BusCommand&, const BusCommand&) = default;
};

// One command from its words, or why they do not make one.
SimOutcome<BusCommand> ParseBusCommand(std::span<const std::string_view> words);

}  // namespace tarvel::sim
