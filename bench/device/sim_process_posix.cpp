/*
 * Spawns a child with its standard output on a pipe, takes the first line it prints as the
 * pseudo-terminal path, and ends the child on destruction. A failure in the constructor sets
 * error_ and leaves pty_path_ empty, so running() stays false. The pipe's read end stays open for
 * the object's life, though nothing reads it after that first line.
 */
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim_process.h"

extern char** environ;

namespace tarvel::bench {
namespace {

constexpr int kStartTimeoutMs = 5000;

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end is open, read() below cannot report end of file when the
  // child exits early.
  close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
  if (spawned != 0) {
    pid_ = -1;
    error_ = "cannot start " + argv[0] + ": " + std::strerror(spawned);
    return;
  }
  // Line 1 is the path of the pseudo-terminal's other end.
  std::string line;
  pollfd wait_for{stdout_fd_, POLLIN, 0};
  while (line.empty() || line.back() != '\n') {
    // The timeout starts anew for each byte, so 5000 ms limits the silence between bytes, not the
    // whole wait.
    if (poll(&wait_for, 1, kStartTimeoutMs) <= 0) {
      error_ = "tarvel-sim printed no pseudo-terminal path";
      return;
    }
    char c = 0;
    if (read(stdout_fd_, &c, 1) != 1) {
      error_ = "tarvel-sim ended before printing its pseudo-terminal path";
      return;
    }
    line += c;
  }
  line.pop_back();
  pty_path_ = line;
}

SimProcess::~SimProcess() {
  if (pid_ > 0) {
    if (kill(pid_, SIGTERM) == 0) {
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (stdout_fd_ >= 0) {
    close(stdout_fd_);
  }
}

}  // namespace tarvel::bench
