#include "web/core/demo_backend.h"

#include <algorithm>
#include <span>

namespace tarvel::web {

sim::Simulator MakeDemoSimulator() {
  sim::PowerOnState power_on;
  // Two buses with traffic behind them, so that the counters have something to show and the
  // page something to say: CAN0's healthy, CAN1's noisy (one frame in 50 hit, and sent again).
  power_on.counters = {1523, 1498, 2, 0, 0, 1, 1498, 1523, 0, 0, 1, 0};
  power_on.bus = {
      {.kind = sim::BusCommand::Kind::kScenario,
       .channel = 0,
       .bus = {.kind = sim::ChannelBusKind::kTraffic, .frames_per_s = 120}},
      {.kind = sim::BusCommand::Kind::kScenario,
       .channel = 1,
       .bus = {.kind = sim::ChannelBusKind::kNoise, .frames_per_s = 40}},
  };
  return sim::Simulator(power_on, {}, sim::LineTiming{.pace = true, .flash = {}});
}

Opened DemoSerialBackend::Open(const std::string& device) {
  if (device != kDemoPortName) {
    return SerialError{};
  }
  // A fresh line: nothing half-received or still to be sent from an earlier connection.
  simulator_.LineDropped();
  input_.clear();
  open_ = true;
  return Done{};
}

void DemoSerialBackend::Close() {
  open_ = false;
  input_.clear();
  simulator_.LineDropped();
}

int DemoSerialBackend::Write(const std::uint8_t* bytes, int count) {
  if (!open_) {
    return 0;
  }
  simulator_.Receive(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(count)),
                     clock_->Now());
  simulator_.TakeEvents();  // nobody reads them here; they must not pile up
  return count;
}

void DemoSerialBackend::Collect() {
  for (sim::TimedWrite& write : simulator_.TakeDue(clock_->Now())) {
    input_.insert(input_.end(), write.bytes.begin(), write.bytes.end());
  }
}

int DemoSerialBackend::ReadQueued(std::uint8_t* buffer, int room) {
  if (!open_) {
    return 0;
  }
  Collect();
  const int count = std::min(room, static_cast<int>(input_.size()));
  std::copy_n(input_.begin(), count, buffer);
  input_.erase(input_.begin(), input_.begin() + count);
  return count;
}

bool DemoSerialBackend::WaitForInput(std::uint32_t timeout_ms) {
  const sim::SimTime deadline = clock_->Now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (open_) {
      Collect();
      if (!input_.empty()) {
        return true;
      }
    }
    const sim::SimTime now = clock_->Now();
    if (now >= deadline) {
      return false;
    }
    sim::SimTime wake = deadline;
    if (const auto due = simulator_.NextDue(); open_ && due && *due < wake) {
      wake = *due;
    }
    // Whole milliseconds, rounded up, so that the sleep never ends before the reply is due.
    const auto pause = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    clock_->Sleep(std::max(pause, std::chrono::milliseconds(1)));
  }
}

std::uint32_t DemoSerialBackend::NowMs() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now().time_since_epoch());
  return static_cast<std::uint32_t>(ms.count());
}

}  // namespace tarvel::web
