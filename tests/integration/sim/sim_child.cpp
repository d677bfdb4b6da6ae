/*
 * Runs the simulator as a child process and talks to it for a test. The constructor spawns it with
 * its standard output on a pipe, reads the pseudo-terminal path and then the control port from
 * there, and connects to that port over loopback. From then on commands and answers are single
 * lines on the socket. Both channels share one buffer of bytes read ahead, which is emptied
 * between them. A failed step leaves a text in error_ and no control connection, and the
 * destructor stops whatever was started.
 */
#include "sim_child.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tarvel::testing {
namespace {

constexpr int kAnswerTimeoutMs = 5000;

// One line from fd, waiting up to the timeout for each byte.
std::string ReadFdLine(int fd, std::string& pending) {
  for (;;) {
    // Looks in the buffer before polling: one read may bring several lines, and those after the
    // first wait here for later calls.
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, kAnswerTimeoutMs) <= 0) {
      // Timeout, error and end of input all give an empty string, which a caller cannot tell from
      // an empty line.
      return {};
    }
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) {
      return {};
    }
    pending.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

SimChild::SimChild(const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, read_end.get());
  std::vector<std::string> all{TARVEL_SIM_PATH, "--control", "0"};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers refer to the strings in all, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (std::string& arg : all) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy has to go, or the pipe would never report its end if the child died before
  // printing.
  write_end.reset();
  stdout_ = std::move(read_end);
  if (spawned != 0) {
    pid_ = -1;
    // posix_spawn returns its error number, so errno is not used here.
    error_ = std::string("posix_spawn: ") + std::strerror(spawned);
    return;
  }
  pty_path_ = ReadFdLine(stdout_.get(), pending_);
  const std::string port = ReadFdLine(stdout_.get(), pending_);
  if (pty_path_.empty() || port.empty()) {
    error_ = "tarvel-sim did not print its pseudo-terminal and control port";
    return;
  }
  // The control channel uses the same buffer; leftover output would be taken for the first answer.
  pending_.clear();
  UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!socket_fd.valid() || ::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address),
                                      sizeof address) != 0) {
    error_ = std::string("connect to the control port: ") + std::strerror(errno);
    return;
  }
  control_ = std::move(socket_fd);
}

SimChild::~SimChild() {
  Stop(SIGTERM);
}

std::string SimChild::ReadLine() {
  return ReadFdLine(control_.get(), pending_);
}

std::string SimChild::Command(const std::string& line) {
  const std::string text = line + "\n";
  // MSG_NOSIGNAL turns a closed connection into a failed send instead of a SIGPIPE that would end
  // the test program.
  if (!control_.valid() || ::send(control_.get(), text.data(), text.size(), MSG_NOSIGNAL) !=
                               static_cast<ssize_t>(text.size())) {
    return {};
  }
  return ReadLine();
}

std::optional<std::vector<std::string>> SimChild::ListCommand(const std::string& line) {
  const std::string head = Command(line);
  if (head.rfind("ok ", 0) != 0) {
    return std::nullopt;
  }
  // For "ok 3" this reads 3, then takes three lines and expects "end" as the fourth.
  const int count = std::stoi(head.substr(3));
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(ReadLine());
  }
  if (ReadLine() != "end") {
    return std::nullopt;
  }
  return lines;
}

int SimChild::Stop(int signal) {
  if (pid_ <= 0) {
    return -1;
  }
  // Signal 0 only waits, for a simulator that was already told to quit.
  if (signal != 0) {
    ::kill(pid_, signal);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done != pid_) {
    ::kill(pid_, SIGKILL);  // a hung simulator must not outlive its test
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
  }
  // Once reaped, the number may belong to another process, so it is forgotten; a second Stop then
  // returns -1 without signalling.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long SimChild::CpuTicks() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), {});
  // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
  const std::size_t close = content.rfind(')');
  if (close == std::string::npos) {
    return -1;
  }
  // Skips the bracket and the space after it: "42 (a b) S 1" leaves "S 1", so the first word read
  // is field 3.
  std::istringstream fields(content.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) {
      utime = std::stol(field);
    } else if (index == 15) {
      stime = std::stol(field);
    }
  }
  return utime + stime;
}

}  // namespace tarvel::testing
