// A production line's run: tarvelctl updating eight repeaters (eight tarvel-sim --pace, each on
// its own pseudo-terminal) at once, against the same update of one repeater alone. Each iteration
// runs both; the counters give both times, their ratio (the goal: at most 1.10) and the CPU time
// tarvelctl used for the eight, as a share of one core over the run (the goal: under 5 %).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "program_run.h"

namespace tarvel {
namespace {

constexpr int kRepeaters = 8;

// `tarvelctl -p PTY... update --yes`.
bench::ProgramRun RunUpdate(const std::vector<std::string>& ptys) {
  std::vector<std::string> args{TARVELCTL_PATH};
  for (const std::string& pty : ptys) {
    args.push_back("-p");
    args.push_back(pty);
  }
  args.push_back("update");
  args.push_back("--yes");
  return bench::RunProgram(args);
}

void BM_EightRepeatersAgainstOne(benchmark::State& state) {
  const auto sims = bench::StartPacedSims(state, kRepeaters);
  if (sims.empty()) {
    return;
  }
  const std::vector<std::string> ptys = bench::PtyPaths(sims);
  const std::vector<std::string> one{ptys.front()};
  bench::ProgramRun total_one;
  bench::ProgramRun total_eight;
  for (auto _ : state) {
    const bench::ProgramRun alone = RunUpdate(one);
    const bench::ProgramRun all = RunUpdate(ptys);
    if (!alone.ok || !all.ok) {
      state.SkipWithError("an update did not complete");
      return;
    }
    total_one.wall_s += alone.wall_s;
    total_eight.wall_s += all.wall_s;
    total_eight.cpu_s += all.cpu_s;
    total_one.cpu_s += alone.cpu_s;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["one_ms"] = total_one.wall_s / runs * 1000;
  state.counters["eight_ms"] = total_eight.wall_s / runs * 1000;
  state.counters["eight_vs_one"] = total_eight.wall_s / total_one.wall_s;
  state.counters["one_cpu_pct"] = total_one.cpu_s / total_one.wall_s * 100;
  state.counters["eight_cpu_pct"] = total_eight.cpu_s / total_eight.wall_s * 100;
}

BENCHMARK(BM_EightRepeatersAgainstOne)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarvel

BENCHMARK_MAIN();
