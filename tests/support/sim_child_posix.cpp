/*
 * Starts the simulator with its standard output on a pipe, reads the pseudo-terminal's path and
 * the control port from it, then connects to that port on loopback to exchange command lines. The
 * constructor takes these steps in order and stops at the first that fails, leaving a message in
 * error_. pending_ keeps bytes read past a line end, first for the pipe and then for the socket.
 * Stop takes the pid out of the object before it waits, so the child is signalled and reaped by
 * one call only.
 */
#include "sim_child.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace tarvel::testing {
namespace {

constexpr int kAnswerTimeoutMs = 5000;
constexpr auto kExitTimeout = std::chrono::seconds(5);

// The error number is a parameter because the posix_spawn functions return theirs, while pipe2,
// socket and kill leave it in errno.
std::string Failed(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// The whole of text as a number, or nothing.
template <typename Number>
std::optional<Number> ParseNumber(const std::string& text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Trailing text such as "12x" is turned away by the stop check, and a value too large for the
  // type by from_chars: "70000" is no 16-bit port.
  if (error != std::errc() || stop != end || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// One line from fd, waiting up to the timeout for each read; empty on timeout, error or end.
std::string ReadFdLine(int fd, std::string& pending) {
  for (;;) {
    // Looks in pending before polling, since one read can bring several lines: "ok 1\nx\nend\n"
    // serves three calls without another wait.
    const std::size_t end = pending.find('\n');
    if (end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, kAnswerTimeoutMs);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return {};
    }
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // Zero is the end of the stream; a last piece without a line end stays in pending and is not
    // returned.
    if (count <= 0) {
      return {};
    }
    pending.append(buffer, static_cast<std::size_t>(count));
  }
}

// Owner of a posix_spawn_file_actions_t, so that every way out of Start destroys it.
class SpawnActions {
 public:
  SpawnActions() : result_(::posix_spawn_file_actions_init(&actions_)) {}
  ~SpawnActions() {
    // Only a successful init leaves something to destroy.
    if (result_ == 0) {
      ::posix_spawn_file_actions_destroy(&actions_);
    }
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;

  int result() const { return result_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int result_;
};

// Reaps pid when it ends before the deadline; false when it did not, or is not a child to wait for.
bool Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
  for (;;) {
    // waitpid has no timeout of its own, so it is polled without blocking; 0 means the child still
    // runs. It comes before the deadline check, so a child that has already ended is reaped even
    // when the time is up.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      return true;
    }
    if (done < 0 && errno != EINTR) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

SimChild::SimChild(const std::vector<std::string>& args) {
  Start(args);
  if (pid_ <= 0) {
    return;
  }
  // The order counts: the path is the first line printed and the port the second.
  pty_path_ = ReadFdLine(stdout_.get(), pending_);
  const std::string port = ReadFdLine(stdout_.get(), pending_);
  // The buffer serves the socket from here on, and leftover output would be taken for the answer
  // to the first command.
  pending_.clear();
  if (pty_path_.empty() || port.empty()) {
    error_ = "tarvel-sim did not print its pseudo-terminal and control port";
    return;
  }
  Connect(port);
}

SimChild::~SimChild() {
  Stop(SIGTERM);
}

void SimChild::Start(const std::vector<std::string>& args) {
  int pipe_fds[2];
  // Close-on-exec keeps both ends out of the child but for the copy made its standard output.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error_ = Failed("pipe2", errno);
    return;
  }
  UniqueFd read_end(pipe_fds[0]);
  // Closes when Start returns, leaving this process only the read end. Otherwise reading would not
  // see the end of the stream when the child exits.
  UniqueFd write_end(pipe_fds[1]);
  SpawnActions actions;
  if (actions.result() != 0) {
    error_ = Failed("posix_spawn_file_actions_init", actions.result());
    return;
  }
  const int redirected =
      ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), STDOUT_FILENO);
  if (redirected != 0) {
    error_ = Failed("posix_spawn_file_actions_adddup2", redirected);
    return;
  }
  std::vector<std::string> all{TARVEL_SIM_PATH, "--control", "0"};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of all, which must stay unchanged until the spawn call is
  // done. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : all) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
  if (spawned != 0) {
    error_ = Failed("posix_spawn", spawned);
    return;
  }
  // Set only once the child exists, so a pid_ above zero means there is a process to stop.
  pid_ = pid;
  stdout_ = std::move(read_end);
}

void SimChild::Connect(const std::string& port) {
  const auto number = ParseNumber<std::uint16_t>(port);
  if (!number) {
    error_ = "tarvel-sim printed no control port but \"" + port + "\"";
    return;
  }
  UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd.valid()) {
    error_ = Failed("socket", errno);
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(*number);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
      0) {
    error_ = Failed("connect to the control port", errno);
    return;
  }
  // Only a connected socket gets here, which is what lets running() rely on control_ being valid.
  control_ = std::move(socket_fd);
}

std::string SimChild::ReadLine() {
  return ReadFdLine(control_.get(), pending_);
}

std::string SimChild::Command(const std::string& line) {
  const std::string text = line + "\n";
  // Without MSG_NOSIGNAL, sending to a simulator that has gone would raise SIGPIPE and could end
  // the test program. A partial send counts as a failure.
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
  const auto count = ParseNumber<int>(head.substr(3));
  if (!count) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (int i = 0; i < *count; ++i) {
    lines.push_back(ReadLine());
  }
  // For "ok 2" two lines have been taken, and the next must be "end"; anything else means the
  // count and the list disagree.
  if (ReadLine() != "end") {
    return std::nullopt;
  }
  return lines;
}

int SimChild::Stop(int signal) {
  if (pid_ <= 0) {
    return -1;
  }
  // Cleared first, so a second Stop, such as the destructor's after a test's own, returns -1 and
  // never signals a pid the system may have reused.
  const pid_t pid = std::exchange(pid_, -1);
  if (signal != 0 && ::kill(pid, signal) != 0) {
    error_ = Failed("kill", errno);
  }
  int status = 0;
  if (!Reap(pid, std::chrono::steady_clock::now() + kExitTimeout, status)) {
    // A hung simulator must not outlive its test.
    if (::kill(pid, SIGKILL) == 0) {
      // SIGKILL cannot be caught, so this wait can block; it collects the child so that no zombie
      // stays.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long SimChild::CpuTicks() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  const std::string content((std::istreambuf_iterator<char>(stat)), {});
  // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
  const std::size_t close = content.rfind(')');
  // The last bracket is the one that ends the name, as the name may hold brackets too. The fields
  // begin two characters on, past the bracket and a space. An unreadable file gives empty content
  // and so -1.
  if (close == std::string::npos || close + 2 > content.size()) {
    return -1;
  }
  std::istringstream fields(content.substr(close + 2));
  std::string field;
  long ticks = 0;
  // Counting starts at 3 to match the field numbers; a utime of 120 and an stime of 30 give 150.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14 || index == 15) {
      const auto value = ParseNumber<long>(field);
      if (!value) {
        return -1;
      }
      ticks += *value;
    }
  }
  return ticks;
}

}  // namespace tarvel::testing
