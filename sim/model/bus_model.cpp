#include "sim/model/bus_model.h"

#include <algorithm>

namespace tarvel::sim {
namespace {

using std::chrono::nanoseconds;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

enum Counter { kTx, kRx, kError, kBusOff, kTxWarning, kRxWarning };

// floor(per_s * elapsed), exact in integers: rates of up to twice kMostBusFramesPerSecond over
// a day stay far inside 64 bits.
std::uint64_t Over(std::int64_t per_s, nanoseconds elapsed) {
  const std::int64_t ns = elapsed.count();
  return static_cast<std::uint64_t>(per_s * (ns / kNsPerSecond) +
                                    per_s * (ns % kNsPerSecond) / kNsPerSecond);
}

// The frames a second that a bus's other nodes get through to the channel whole.
std::int64_t ReceivedPerSecond(const ChannelBus& bus) {
  switch (bus.kind) {
    case ChannelBusKind::kTraffic:
    case ChannelBusKind::kNoise:
      // A frame hit by noise is sent again by its sender and received then.
      return bus.frames_per_s;
    case ChannelBusKind::kQuiet:
    case ChannelBusKind::kOtherRate:  // every frame is an error, none is received
    case ChannelBusKind::kAlone:
      return 0;
  }
  return 0;
}

struct BusOffCycles {
  std::uint64_t failures = 0;
  std::uint64_t warnings = 0;
  std::uint64_t bus_offs = 0;
  std::uint64_t lives = 0;   // the controller's starts that have begun, the first included
  nanoseconds last_life{0};  // how long the latest has lasted so far
};

// A channel with frames to send that nobody acknowledges or decodes: whole cycles of
// kFailuresToBusOff failures and the bus-off that ends them, then the cycle under way.
BusOffCycles FailingToSend(nanoseconds elapsed) {
  BusOffCycles cycles;
  const std::int64_t whole = elapsed / kBusOffCycle;
  const nanoseconds phase = elapsed % kBusOffCycle;
  const std::int64_t failures =
      std::min<std::int64_t>(kFailuresToBusOff, phase / nanoseconds(kFailedAttempt));
  const auto n = static_cast<std::uint64_t>(whole);
  cycles.failures = n * kFailuresToBusOff + static_cast<std::uint64_t>(failures);
  cycles.warnings = n + (failures >= kFailuresToWarning ? 1 : 0);
  cycles.bus_offs = n + (failures >= kFailuresToBusOff ? 1 : 0);
  cycles.lives = n + 1;
  cycles.last_life = phase;
  return cycles;
}

}  // namespace

void BusModel::Start(const CounterValues& counters, SimTime now) {
  *this = {};
  SetCounters(counters, now);
}

BusModel::Counts BusModel::CountsOver(nanoseconds elapsed) const {
  Counts counts{};
  elapsed = std::max(elapsed, nanoseconds(0));
  for (int c = 0; c < 2; ++c) {
    const ChannelBus& bus = channels_[static_cast<std::size_t>(c)];
    const ChannelBus& other = channels_[static_cast<std::size_t>(1 - c)];
    const auto at = [&](Counter counter) -> std::uint64_t& {
      return counts[static_cast<std::size_t>(c * kCountersPerChannel + counter)];
    };
    // The repeater sends on this channel what the other one receives, unless this one listens.
    const std::int64_t to_send =
        listening_[static_cast<std::size_t>(c)] ? 0 : ReceivedPerSecond(other);
    const std::int64_t received = ReceivedPerSecond(bus);
    switch (bus.kind) {
      case ChannelBusKind::kQuiet:
        // The other nodes send nothing but acknowledge what the channel sends.
        at(kTx) = Over(to_send, elapsed);
        break;
      case ChannelBusKind::kTraffic:
        at(kRx) = Over(received, elapsed);
        at(kTx) = Over(to_send, elapsed);
        break;
      case ChannelBusKind::kNoise:
        // Every frame on the bus, the channel's own too, has the same chance of being hit; an
        // error frame follows each hit, and the frame comes whole on its next try.
        at(kRx) = Over(received, elapsed);
        at(kTx) = Over(to_send, elapsed);
        at(kError) = Over(received + to_send, elapsed) / kNoiseOneIn;
        break;
      case ChannelBusKind::kAlone:
        // Nothing acknowledges its frames: each fails, so none counts as sent. With nothing to
        // send, a node alone sees nothing at all.
        if (to_send > 0) {
          const BusOffCycles cycles = FailingToSend(elapsed);
          at(kError) = cycles.failures;
          at(kTxWarning) = cycles.warnings;
          at(kBusOff) = cycles.bus_offs;
        }
        break;
      case ChannelBusKind::kOtherRate: {
        // Every frame of the others is an error to this channel; receive errors take it to
        // the receive warning level once per start of the controller (bus-off recovery starts
        // its error counters from zero). Its own frames fail like a lone node's.
        at(kError) = Over(bus.frames_per_s, elapsed);
        const auto warned = [&](nanoseconds life) {
          return Over(bus.frames_per_s, life) >= kReceiveErrorsToWarning ? 1U : 0U;
        };
        if (to_send > 0) {
          const BusOffCycles cycles = FailingToSend(elapsed);
          at(kError) += cycles.failures;
          at(kTxWarning) = cycles.warnings;
          at(kBusOff) = cycles.bus_offs;
          at(kRxWarning) = (cycles.lives - 1) * warned(kBusOffCycle) + warned(cycles.last_life);
        } else {
          at(kRxWarning) = warned(elapsed);
        }
        break;
      }
    }
  }
  return counts;
}

std::optional<SimTime> BusModel::LastRestart(SimTime now) const {
  if (!restart_from_ || restart_period_.count() <= 0 || now < *restart_from_ + restart_period_) {
    return std::nullopt;
  }
  const std::int64_t periods = restart_repeats_ ? (now - *restart_from_) / restart_period_ : 1;
  return *restart_from_ + periods * restart_period_;
}

CounterValues BusModel::At(SimTime now) const {
  SimTime start = since_;
  std::array<std::uint32_t, kCounterCount> base = base_;
  if (const auto restart = LastRestart(now); restart && *restart > since_) {
    start = *restart;
    base = {};
  }
  const Counts counts = CountsOver(now - start);
  CounterValues values{};
  for (std::size_t k = 0; k < values.size(); ++k) {
    // The repeater's registers are 32 bits: they wrap past 2^32 - 1 to 0.
    values[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(base[k] + counts[k]));
  }
  return values;
}

void BusModel::Rebase(SimTime now) {
  now = std::max(now, since_);
  const CounterValues values = At(now);
  for (std::size_t k = 0; k < values.size(); ++k) {
    base_[k] = static_cast<std::uint32_t>(values[k]);
  }
  since_ = now;
  if (!restart_repeats_ && LastRestart(now)) {
    restart_from_.reset();  // the one restart to come has come
  }
}

void BusModel::SetCounters(const CounterValues& counters, SimTime now) {
  Rebase(now);
  for (std::size_t k = 0; k < counters.size(); ++k) {
    base_[k] = static_cast<std::uint32_t>(counters[k]);
  }
}

void BusModel::CountOneMore(SimTime now) {
  Rebase(now);
  for (std::uint32_t& value : base_) {
    ++value;  // unsigned: wraps like the registers
  }
}

void BusModel::SetListening(bool can0, bool can1, SimTime now) {
  if (listening_ == std::array<bool, 2>{can0, can1}) {
    return;
  }
  Rebase(now);
  listening_ = {can0, can1};
}

void BusModel::Apply(const BusCommand& command, SimTime now) {
  Rebase(now);
  switch (command.kind) {
    case BusCommand::Kind::kScenario:
      for (int c = 0; c < 2; ++c) {
        if (!command.channel || *command.channel == c) {
          channels_[static_cast<std::size_t>(c)] = command.bus;
        }
      }
      break;
    case BusCommand::Kind::kNearWrap: {
      // Each counter that moves is put as far below 2^32 as it moves in that time, so that it
      // passes 2^32 - 1 then (the bus-off cycles' counters at about then).
      const Counts soon = CountsOver(std::chrono::seconds(command.seconds));
      for (std::size_t k = 0; k < base_.size(); ++k) {
        if (soon[k] > 0) {
          base_[k] = static_cast<std::uint32_t>(0 - soon[k]);
        }
      }
      break;
    }
    case BusCommand::Kind::kRestart:
      base_ = {};
      break;
    case BusCommand::Kind::kRestartIn:
    case BusCommand::Kind::kRestartEvery:
      restart_from_ = since_;
      restart_period_ = std::chrono::seconds(command.seconds);
      restart_repeats_ = command.kind == BusCommand::Kind::kRestartEvery;
      break;
    case BusCommand::Kind::kRestartOff:
      restart_from_.reset();
      break;
  }
}

std::string BusModel::Describe(SimTime now) const {
  std::string text = channels_[0] == channels_[1]
                         ? channels_[0].Describe()
                         : "can0 " + channels_[0].Describe() + "; can1 " + channels_[1].Describe();
  if (restart_from_ && (restart_repeats_ || !LastRestart(now))) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(restart_period_).count();
    text += std::string(restart_repeats_ ? "; restart every " : "; restart in ") +
            std::to_string(seconds);
  }
  return text;
}

}  // namespace tarvel::sim
