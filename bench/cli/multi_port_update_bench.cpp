// A production line's run: tarvelctl updating eight repeaters (eight tarvel-sim --pace, each on
// its own pseudo-terminal) at once, against the same update of one repeater alone. Each iteration
// runs both; the counters give both times, their ratio (the goal: at most 1.10) and the CPU time
// tarvelctl used for the eight, as a share of one core over the run (the goal: under 5 %).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim_child.h"

extern char** environ;

namespace tarvel {
namespace {

constexpr int kRepeaters = 8;

struct RunCost {
  double wall_s = 0;
  double cpu_s = 0;  // user and system time of tarvelctl and its threads
  bool ok = false;
};

// `tarvelctl -p PTY... update --yes`, its output thrown away.
RunCost RunUpdate(const std::vector<std::string>& ptys) {
  std::vector<std::string> args{TARVELCTL_PATH};
  for (const std::string& pty : ptys) {
    args.push_back("-p");
    args.push_back(pty);
  }
  args.push_back("update");
  args.push_back("--yes");
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  RunCost cost;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return cost;
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) {
    return cost;
  }
  cost.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  cost.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return cost;
}

void BM_EightRepeatersAgainstOne(benchmark::State& state) {
  std::vector<std::unique_ptr<testing::SimChild>> sims;
  std::vector<std::string> ptys;
  for (int i = 0; i < kRepeaters; ++i) {
    sims.push_back(std::make_unique<testing::SimChild>(std::vector<std::string>{"--pace"}));
    if (!sims.back()->running()) {
      state.SkipWithError(("tarvel-sim did not start: " + sims.back()->error()).c_str());
      return;
    }
    ptys.push_back(sims.back()->pty_path());
  }
  const std::vector<std::string> one{ptys.front()};
  RunCost total_one;
  RunCost total_eight;
  for (auto _ : state) {
    const RunCost alone = RunUpdate(one);
    const RunCost all = RunUpdate(ptys);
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
