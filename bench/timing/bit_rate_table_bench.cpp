#include <benchmark/benchmark.h>

#include "timing/bit_rate_table.h"

namespace tarvel {
namespace {

// What start-up pays: the whole build, published as the program's table.
void BM_BuildBitRateTable(benchmark::State& state) {
  BitRateTable table;
  for (auto _ : state) {
    table.BuildBitRateTable();
    benchmark::DoNotOptimize(table.BitRateCount());
    table.FreeBitRateTable();
  }
}
BENCHMARK(BM_BuildBitRateTable)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvel

BENCHMARK_MAIN();
