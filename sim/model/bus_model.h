// The two buses behind the simulated repeater, and its twelve counters as a function of time:
// each channel's scenario gives how fast each counter moves, the repeater forwards what one
// channel receives onto the other, and a change (a scenario, counters set, a listen flag, a
// restart) starts a new stretch from the values reached. No clock of its own: every call takes
// the time, so the same calls at the same times give the same counters.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "device/status_counters.h"
#include "sim/model/bus_scenario.h"
#include "sim/model/sim_time.h"

namespace tarvel::sim {

using CounterValues = std::array<std::int32_t, kCounterCount>;

// A channel whose frames nobody takes (alone on the bus, or at another bit rate) goes through
// the controller's error confinement again and again: each failed attempt, a frame and its error
// frame, takes about half a millisecond (some 125 bits at 250 kbit/s) and adds 8 to its transmit
// error counter; the 12th failure takes it to the warning level (96), the 32nd to 256, bus-off.
// The firmware starts the controller again this long after the bus-off began.
inline constexpr std::chrono::microseconds kFailedAttempt{500};
inline constexpr int kFailuresToWarning = 12;
inline constexpr int kFailuresToBusOff = 32;
inline constexpr std::chrono::milliseconds kBusOffCycle{100};
// Receive errors take the receive error counter to its warning level after 96 of them.
inline constexpr int kReceiveErrorsToWarning = 96;

class BusModel {
 public:
  // Both buses quiet, every counter at `counters`, from `now` on.
  void Start(const CounterValues& counters, SimTime now);

  void Apply(const BusCommand& command, SimTime now);
  void SetCounters(const CounterValues& counters, SimTime now);
  // Every counter one more (the --count-up mode, one step per read).
  void CountOneMore(SimTime now);
  // A listening channel sends nothing, so the frames it would forward are not sent.
  void SetListening(bool can0, bool can1, SimTime now);

  // The twelve counters at `now` (a time before the last change reads as that change's time).
  CounterValues At(SimTime now) const;

  const std::array<ChannelBus, 2>& channels() const { return channels_; }
  // "can0 traffic 800; can1 alone", with "; restart every 60" or "; restart in 30" (a restart
  // to come at `now`) after.
  std::string Describe(SimTime now) const;

 private:
  using Counts = std::array<std::uint64_t, kCounterCount>;
  // How far each counter moved `elapsed` into a stretch of the present scenarios.
  Counts CountsOver(std::chrono::nanoseconds elapsed) const;
  // The latest restart at or before `now`, if one came.
  std::optional<SimTime> LastRestart(SimTime now) const;
  // A new stretch from `now`, starting at the values reached.
  void Rebase(SimTime now);

  std::array<ChannelBus, 2> channels_{};
  std::array<bool, 2> listening_{};
  std::array<std::uint32_t, kCounterCount> base_{};
  SimTime since_{};
  // Restarts to come: at restart_from_ + restart_period_, and every period after it if repeated.
  std::optional<SimTime> restart_from_;
  std::chrono::nanoseconds restart_period_{};
  bool restart_repeats_ = false;
};

}  // namespace tarvel::sim
