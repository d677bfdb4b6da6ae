// A full firmware update of the carried image against tarvel-sim --pace, which takes the serial
// line's real time (10 bits per byte at 115200 bit/s, both ways). The counters put the measured
// time beside the least time the same frames need on the line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string_view>

#include "device/firmware_image.h"
#include "device/firmware_update.h"
#include "link/frame_codec.h"
#include "link/serial_port.h"
#include "sim_port.h"

namespace tarvel {
namespace {

constexpr double kLineBitsPerSecond = 115'200;
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr int kAckPayloadBytes = 1;

class NoProgress : public UpdateProgress {
 public:
  void SetRange(std::int32_t) override {}
  void SetPosition(std::int32_t) override {}
};

// Bytes on the line for one update: BeginUpdate, the blocks and EndUpdate, each with its
// one-byte acknowledgement.
std::int64_t WireBytes(std::int64_t image_bytes) {
  std::int64_t bytes = FrameLength(7) + FrameLength(kAckPayloadBytes);
  for (std::int64_t offset = 0; offset < image_bytes; offset += 512) {
    const std::int64_t block = std::min<std::int64_t>(512, image_bytes - offset);
    bytes += FrameLength(static_cast<int>(7 + block)) + FrameLength(kAckPayloadBytes);
  }
  return bytes + FrameLength(1) + FrameLength(kAckPayloadBytes);
}

void BM_FirmwareUpdateOnPacedLine(benchmark::State& state) {
  bench::SimPort sim(state, {"--pace"});
  if (!sim.ready()) {
    return;
  }
  SerialPort& port = sim.port();
  const auto image = FirmwareImage();
  NoProgress progress;
  double total_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (RunFirmwareUpdate(port, image, progress).outcome != UpdateOutcome::kComplete) {
      state.SkipWithError("the update did not complete");
      return;
    }
    total_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const std::int64_t wire_bytes = WireBytes(static_cast<std::int64_t>(image.size()));
  const double line_minimum_s = static_cast<double>(wire_bytes * kBitsPerByte) / kLineBitsPerSecond;
  const double measured_s = total_seconds / static_cast<double>(state.iterations());
  state.counters["wire_bytes"] = static_cast<double>(wire_bytes);
  state.counters["line_min_ms"] = line_minimum_s * 1000;
  state.counters["measured_ms"] = measured_s * 1000;
  state.counters["vs_line_min"] = measured_s / line_minimum_s;
}

BENCHMARK(BM_FirmwareUpdateOnPacedLine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarvel

BENCHMARK_MAIN();
