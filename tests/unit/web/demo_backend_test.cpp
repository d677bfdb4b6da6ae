/*
 * Puts a SerialPort on the demo's backend and simulated repeater, with a fake clock that backend
 * and test share. Requests go through the port to the simulator; the tests then look at its model,
 * at the clock or at what a later read returns. The simulator is declared before the ports and
 * outlives them, so its state can span several connections.
 */
#include "web/core/demo_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "device/commands.h"
#include "device/firmware_image.h"
#include "device/firmware_update.h"
#include "link/serial_port.h"

namespace tarvel::web {
namespace {

using namespace std::chrono_literals;

// A clock that only moves when the Demo sleeps; it counts the sleeps.
class FakeClock final : public DemoClock {
 public:
  sim::SimTime Now() override { return now_; }
  void Sleep(std::chrono::milliseconds duration) override {
    now_ += duration;
    ++sleeps_;
  }
  int sleeps() const { return sleeps_; }
  // The clock starts at SimTime{}, so the difference is the sum of all sleeps so far.
  std::chrono::nanoseconds elapsed() const { return now_ - sim::SimTime{}; }

 private:
  sim::SimTime now_{};
  int sleeps_ = 0;
};

class CountingProgress final : public UpdateProgress {
 public:
  void SetRange(std::int32_t) override {}
  void SetPosition(std::int32_t bytes) override { position = bytes; }
  void Reached(UpdateStage reached) override { stage = reached; }
  std::int32_t position = 0;
  std::optional<UpdateStage> stage;
};

TEST(DemoBackendTest, AFullUpdateTakesTheLinesTimeAndLandsInTheModel) {
  sim::Simulator repeater = MakeDemoSimulator();
  auto clock = std::make_shared<FakeClock>();
  SerialPort port(std::make_unique<DemoSerialBackend>(repeater, clock));
  ASSERT_TRUE(port.Open(kDemoPortName));
  CountingProgress progress;
  EXPECT_EQ(RunFirmwareUpdate(port, FirmwareImage(), progress).outcome, UpdateOutcome::kComplete);
  EXPECT_EQ(progress.stage, UpdateStage::kComplete);
  const auto image = FirmwareImage();
  // Compared byte for byte, so a block that was lost, doubled or put in the wrong place would
  // show.
  EXPECT_EQ(repeater.model().update().image, std::vector<std::uint8_t>(image.begin(), image.end()));
  // Paced like the real line (2.43 s both ways for this image), by sleeping: a few sleeps per
  // exchange, never a spin.
  EXPECT_GE(clock->elapsed(), 2430ms);
  // Leaves 170 ms above the line's own 2430 ms, so waiting out the line time twice would fail
  // here.
  EXPECT_LT(clock->elapsed(), 2600ms);
  EXPECT_LE(clock->sleeps(), 29 * 3);
}

TEST(DemoBackendTest, KeepsTheRepeatersStateAcrossConnections) {
  sim::Simulator repeater = MakeDemoSimulator();
  auto clock = std::make_shared<FakeClock>();
  {
    SerialPort port(std::make_unique<DemoSerialBackend>(repeater, clock));
    EXPECT_FALSE(port.Open("COM3")) << "only the Demo's own name opens";
    // The refused name above leaves the port usable: the same object opens under the right one.
    ASSERT_TRUE(port.Open(kDemoPortName));
    RepeaterConfig config = DefaultConfig();
    config.listen_can1 = 1;
    ASSERT_TRUE(WriteConfig(port, config).ok());
  }
  // A new port and a new backend on the same simulator, so only the simulator can have carried the
  // setting over.
  SerialPort port(std::make_unique<DemoSerialBackend>(repeater, clock));
  ASSERT_TRUE(port.Open(kDemoPortName));
  const Outcome<RepeaterConfig> read = LoadConfig(port);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->listen_can1, 1);
}

TEST(DemoBackendTest, AClosedPortWaitsOutItsTimeAndReadsNothing) {
  sim::Simulator repeater = MakeDemoSimulator();
  auto clock = std::make_shared<FakeClock>();
  DemoSerialBackend backend(repeater, clock);
  EXPECT_FALSE(backend.WaitForInput(200));
  // The clock stood at zero, so the whole timeout was slept. A wait that returned at once would
  // let a polling caller spin.
  EXPECT_EQ(clock->elapsed(), 200ms);
  std::uint8_t byte = 0;
  EXPECT_EQ(backend.ReadQueued(&byte, 1), 0);
  EXPECT_EQ(backend.GetEventMask(), 0U);
}

}  // namespace
}  // namespace tarvel::web
