// What the benchmarks of tarvelctl as a whole share: a row of paced simulators, one pseudo-terminal
// each, and tarvelctl run to its end with its output thrown away.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "sim_child.h"

namespace tarvel::bench {

// count tarvel-sim --pace. When one does not start the benchmark is skipped with the reason and
// the list is empty.
std::vector<std::unique_ptr<testing::SimChild>> StartPacedSims(benchmark::State& state, int count);

std::vector<std::string> PtyPaths(const std::vector<std::unique_ptr<testing::SimChild>>& sims);

struct ProgramRun {
  bool ok = false;  // started, and exited with status 0
  double wall_s = 0;
  double cpu_s = 0;  // user and system time of the program and its threads
};

// args[0] is the program's path; its standard input is stdin_path (none: it keeps ours) and its
// standard output and error go to /dev/null.
ProgramRun RunProgram(std::vector<std::string> args, const std::string& stdin_path = {});

}  // namespace tarvel::bench
