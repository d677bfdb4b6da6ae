// The Demo's serial port: a simulated repeater inside the page. Bytes written go to the
// simulator's model; its replies come back at the times the simulator schedules (with the line's
// own pace), so the page runs exactly the exchange it runs over a real port.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

#include "link/serial_backend.h"
#include "sim/model/simulator.h"

namespace tarvel::web {

// The name under which the Demo's port opens.
inline constexpr const char* kDemoPortName = "demo";

// Time for the Demo: the page's clock and its way of letting time pass (in the browser, a sleep
// that gives the event loop back; in tests, a fake clock that jumps).
class DemoClock {
 public:
  virtual ~DemoClock() = default;
  virtual sim::SimTime Now() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The repeater the Demo plays: version 1.3, two buses with traffic (CAN1's noisy) moving the
// counters as time passes, and the simulator's paced line, so that an update takes the time it
// takes on a real line.
sim::Simulator MakeDemoSimulator();

// A port onto `simulator` (which outlives it and keeps its state across connections, as a
// repeater does) timed by `clock`.
class DemoSerialBackend final : public SerialBackend {
 public:
  DemoSerialBackend(sim::Simulator& simulator, std::shared_ptr<DemoClock> clock)
      : simulator_(simulator), clock_(std::move(clock)) {}

  Opened Open(const std::string& device) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  int Write(const std::uint8_t* bytes, int count) override;
  int ReadQueued(std::uint8_t* buffer, int room) override;
  std::uint32_t GetEventMask() override { return open_ ? kEventRxChar : 0; }
  bool WaitForInput(std::uint32_t timeout_ms) override;
  std::uint32_t NowMs() override;

 private:
  // Moves the replies that are due into the input queue.
  void Collect();

  sim::Simulator& simulator_;
  std::shared_ptr<DemoClock> clock_;
  std::deque<std::uint8_t> input_;
  bool open_ = false;
};

}  // namespace tarvel::web
