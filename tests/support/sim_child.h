// tarvel-sim as a child process of a test or benchmark, with its control channel: started with
// the given arguments (--control 0 is added), stopped with SIGTERM when the object goes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace tarvel::testing {

class SimChild {
 public:
  explicit SimChild(const std::vector<std::string>& args);
  ~SimChild();
  SimChild(const SimChild&) = delete;
  SimChild& operator=(const SimChild&) = delete;

  bool running() const { return pid_ > 0 && control_.valid(); }
  const std::string& error() const { return error_; }
  pid_t pid() const { return pid_; }
  const std::string& pty_path() const { return pty_path_; }
  int control_fd() const { return control_.get(); }

  // One control command and its one-line answer (without the line end); empty when none came.
  std::string Command(const std::string& line);
  // A command with a list answer: its lines, or nothing when the answer is not "ok N", N lines,
  // "end".
  std::optional<std::vector<std::string>> ListCommand(const std::string& line);
  // Sends `signal` (nothing when it is 0) and waits up to five seconds for the exit, then kills.
  // The exit status, or -1 when it did not end by itself or ended by a signal.
  int Stop(int signal);
  // Clock ticks of CPU time the process has used so far.
  long CpuTicks() const;

 private:
  void Start(const std::vector<std::string>& args);
  void Connect(const std::string& port);
  std::string ReadLine();

  pid_t pid_ = -1;
  UniqueFd stdout_;
  UniqueFd control_;
  std::string pending_;
  std::string pty_path_;
  std::string error_;
};

}  // namespace tarvel::testing
