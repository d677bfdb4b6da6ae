// The station with eight units present at once (eight fixtures, each a tarvel-sim --pace on its
// own pseudo-terminal) against the station with one unit alone: each unit's time from its
// record (version, update, configuration written and read back, version again). The counters
// give one unit's time alone, the slowest of the eight and their ratio (the goal: at most 1.05).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "operations/image_manifest.h"
#include "operations/image_signature.h"
#include "program_run.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
constexpr int kUnits = 8;

// Each unit's total time in ms from the records of `tarvelctl station` over these fixtures;
// empty when a unit did not pass.
std::vector<double> RunStation(const fs::path& work, const std::vector<std::string>& fixtures) {
  nlohmann::json profile = {{"format", "tarvel-station"},   {"version", 1},
                            {"station", "bench"},           {"unit_id", "scanned"},
                            {"fixtures", fixtures},         {"manifest", "image.manifest.json"},
                            {"config", TARVEL_CONFIG_PATH}, {"already_on_version", "update"},
                            {"record", "records.jsonl"}};
  std::ofstream(work / "station.json") << profile.dump();
  fs::copy_file(TARVEL_IMAGE_PATH, work / "image.bin", fs::copy_options::overwrite_existing);
  {
    std::ifstream file(TARVEL_IMAGE_PATH, std::ios::binary);
    const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    std::ofstream(work / "image.manifest.json") << ImageManifestText(
        {"image.bin", {1, 3}, static_cast<std::int64_t>(image.size()), Sha256Hex(image)});
  }
  {
    std::ofstream ids(work / "ids");
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
      ids << "unit" << i << "\n";
    }
  }
  fs::remove(work / "records.jsonl");
  std::vector<std::string> args{TARVELCTL_PATH, "station", "--units",
                                std::to_string(fixtures.size()), (work / "station.json").string()};
  if (!bench::RunProgram(args, (work / "ids").string()).ok) {
    return {};
  }
  std::vector<double> times;
  std::ifstream records(work / "records.jsonl");
  for (std::string line; std::getline(records, line);) {
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || record["outcome"]["code"] != "PASS") {
      return {};
    }
    times.push_back(record["durations_ms"]["total"].get<double>());
  }
  return times.size() == fixtures.size() ? times : std::vector<double>{};
}

void BM_EightUnitsAgainstOne(benchmark::State& state) {
  const auto sims = bench::StartPacedSims(state, kUnits);
  if (sims.empty()) {
    return;
  }
  const std::vector<std::string> ptys = bench::PtyPaths(sims);
  const fs::path work =
      fs::temp_directory_path() / ("tarvel-station-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  double one_total = 0;
  double slowest_total = 0;
  for (auto _ : state) {
    const std::vector<double> alone = RunStation(work, {ptys.front()});
    const std::vector<double> eight = RunStation(work, ptys);
    if (alone.empty() || eight.empty()) {
      state.SkipWithError("a station run did not pass every unit");
      break;
    }
    one_total += alone.front();
    slowest_total += *std::max_element(eight.begin(), eight.end());
  }
  fs::remove_all(work);
  const double runs = static_cast<double>(state.iterations());
  state.counters["one_unit_ms"] = one_total / runs;
  state.counters["slowest_of_eight_ms"] = slowest_total / runs;
  state.counters["slowest_vs_one"] = one_total > 0 ? slowest_total / one_total : 0;
}

BENCHMARK(BM_EightUnitsAgainstOne)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarvel

BENCHMARK_MAIN();
