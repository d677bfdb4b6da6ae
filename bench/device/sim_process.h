// A tarvel-sim child process for benchmarks: started with the given arguments, stopped (SIGTERM,
// then reaped) when the object goes.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace tarvel::bench {

class SimProcess {
 public:
  // Starts the simulator and waits for the pseudo-terminal path it prints first.
  explicit SimProcess(const std::vector<std::string>& argv);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool running() const { return pid_ > 0 && !pty_path_.empty(); }
  const std::string& pty_path() const { return pty_path_; }
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string pty_path_;
  std::string error_;
};

}  // namespace tarvel::bench
