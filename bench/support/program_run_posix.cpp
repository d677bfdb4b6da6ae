/*
 * Starts a row of paced simulators, lists their terminal paths in the same order, and runs a
 * program to its end while timing it. RunProgram blocks until the child has ended; a failed spawn
 * or wait gives a result with ok false and both times zero.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace tarvel::bench {

std::vector<std::unique_ptr<testing::SimChild>> StartPacedSims(benchmark::State& state, int count) {
  std::vector<std::unique_ptr<testing::SimChild>> sims;
  for (int i = 0; i < count; ++i) {
    sims.push_back(std::make_unique<testing::SimChild>(std::vector<std::string>{"--pace"}));
    if (!sims.back()->running()) {
      state.SkipWithError(("tarvel-sim did not start: " + sims.back()->error()).c_str());
      // The simulators already started go with the list, as it owns them.
      return {};
    }
  }
  return sims;
}

std::vector<std::string> PtyPaths(const std::vector<std::unique_ptr<testing::SimChild>>& sims) {
  std::vector<std::string> ptys;
  for (const auto& sim : sims) {
    ptys.push_back(sim->pty_path());
  }
  return ptys;
}

ProgramRun RunProgram(std::vector<std::string> args, const std::string& stdin_path) {
  std::vector<char*> argv;
  for (std::string& arg : args) {
    // These pointers lead into args, this function's own copy, which outlives the spawn.
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdin_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ProgramRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return run;
  }
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and reports that child's own usage, so earlier runs add nothing to
  // cpu_s.
  if (::wait4(pid, &status, 0, &usage) != pid) {
    return run;
  }
  run.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& t) {
    // For example, 1 s and 500000 us give 1.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  // A program ended by a signal has no exit status and counts as not ok.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace tarvel::bench
