#include <benchmark/benchmark.h>

#include <optional>

#include "timing/best_codes.h"
#include "timing/bit_rate_table.h"
#include "timing/bus_judgement.h"

namespace tarvel {
namespace {

BusDescription SixtyMetres() {
  BusDescription bus;
  bus.length_mm = 60'000;
  return bus;
}

// What a list of the whole table against a bus pays: every entry judged, longest bus included.
void BM_JudgeEveryTableEntry(benchmark::State& state) {
  const BitRateTable table = ComputeBitRateTable();
  const BusDescription bus = SixtyMetres();
  for (auto _ : state) {
    int suiting = 0;
    for (const BitRateEntry& rate : table.Rates()) {
      for (const SamplePointEntry& entry : rate.sample_points) {
        suiting += JudgeTiming(ToBitTiming(rate, entry), bus).Suits() ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(suiting);
  }
}
BENCHMARK(BM_JudgeEveryTableEntry)->Unit(benchmark::kMicrosecond);

// One best-codes search: every code combination, those of the rate judged.
void BM_FindBestCodes(benchmark::State& state) {
  const BusDescription bus = SixtyMetres();
  const auto rate_kbps = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindBestCodes(rate_kbps, bus, std::nullopt));
  }
}
BENCHMARK(BM_FindBestCodes)->Arg(10)->Arg(125)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvel
