// The text of a /metrics answer for 64 repeaters, every one up with its version and configuration:
// all of it written at once, and what the answering thread does after the last read, where each
// reader has written its own repeater's lines already.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/exporter/repeater_metrics.h"
#include "device/repeater_config.h"

namespace tarvel::cli {
namespace {

std::vector<RepeaterScrape> UpRepeaters(int count) {
  std::vector<RepeaterScrape> scrapes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    RepeaterScrape& scrape = scrapes[static_cast<std::size_t>(i)];
    scrape.repeater = "/dev/ttyUSB" + std::to_string(i);
    scrape.up = true;
    scrape.duration_s = 0.0102 + i * 1e-5;
    for (std::size_t k = 0; k < scrape.totals.size(); ++k) {
      scrape.totals[k] = 4'294'967'296ULL + 1'000'003ULL * (k + 1) * static_cast<unsigned>(i + 1);
    }
    scrape.version = FirmwareVersion{1, 3};
    scrape.config = DefaultConfig();
    scrape.serial = "FT" + std::to_string(100000 + i);
  }
  return scrapes;
}

void Measure(benchmark::State& state, const std::vector<RepeaterScrape>& scrapes) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = RepeaterMetrics(scrapes);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_MetricsOf64Repeaters(benchmark::State& state) {
  Measure(state, UpRepeaters(64));
}
BENCHMARK(BM_MetricsOf64Repeaters)->Unit(benchmark::kMicrosecond);

void BM_MetricsOf64RepeatersWrittenByTheirReaders(benchmark::State& state) {
  std::vector<RepeaterScrape> scrapes = UpRepeaters(64);
  for (RepeaterScrape& scrape : scrapes) {
    scrape.samples = std::make_shared<const RepeaterSamples>(SamplesOf(scrape));
  }
  Measure(state, scrapes);
}
BENCHMARK(BM_MetricsOf64RepeatersWrittenByTheirReaders)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvel::cli

BENCHMARK_MAIN();
