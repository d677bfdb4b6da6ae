// One full firmware block (512 bytes, a 1044-byte request frame) exchanged with tarvel-sim
// --pace --flash-ms N. A paced simulator should take the line's time for the request and the
// acknowledgement plus the flash time, and little more: the counters put the two side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "link/serial_port.h"
#include "link/transact.h"
#include "sim_port.h"

namespace tarvel {
namespace {

constexpr double kLineBitsPerSecond = 115'200;
constexpr int kBitsPerByte = 10;
constexpr int kBlockBytes = 512;

double LineMs(int payload_bytes) {
  return FrameLength(payload_bytes) * kBitsPerByte / kLineBitsPerSecond * 1000;
}

void BM_PacedFirmwareBlock(benchmark::State& state) {
  const auto flash_ms = static_cast<int>(state.range(0));
  bench::SimPort sim(state, {"--pace", "--flash-ms", std::to_string(flash_ms)});
  if (!sim.ready()) {
    return;
  }
  SerialPort& port = sim.port();
  // An update of one block: sent again and again, the block just received is acknowledged again.
  const std::uint8_t begin[] = {0x11, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
  std::vector<std::uint8_t> block{0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
  block.resize(7 + kBlockBytes, 0xA5);
  if (const Outcome<std::vector<std::uint8_t>> begun = Transact(port, begin);
      !begun || *begun != std::vector<std::uint8_t>{0x91}) {
    state.SkipWithError("BeginUpdate not acknowledged");
    return;
  }
  double total_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome<std::vector<std::uint8_t>> reply = Transact(port, block);
    total_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!reply || (*reply)[0] != 0x92) {
      state.SkipWithError("block not acknowledged");
      return;
    }
  }
  const double line_ms = LineMs(7 + kBlockBytes) + LineMs(1) + flash_ms;
  const double measured_ms = total_ms / static_cast<double>(state.iterations());
  state.counters["line_and_flash_ms"] = line_ms;
  state.counters["measured_ms"] = measured_ms;
  state.counters["vs_line"] = measured_ms / line_ms;
}

BENCHMARK(BM_PacedFirmwareBlock)
    ->Arg(0)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarvel

BENCHMARK_MAIN();
