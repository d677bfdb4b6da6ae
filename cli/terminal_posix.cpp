#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "cli/terminal.h"

namespace tarvel::cli {

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

std::optional<int> StandardErrorColumns() {
  if (!StandardErrorIsTerminal()) {
    return std::nullopt;
  }
  winsize size{};
  // A terminal that does not know its size (a serial console) is taken as the classic 80.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 80;
  }
  return size.ws_col;
}

std::optional<int> StandardOutputColumns() {
  if (isatty(STDOUT_FILENO) != 1) {
    return std::nullopt;
  }
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 80;
  }
  return size.ws_col;
}

bool StandardInputIsTerminal() {
  return isatty(STDIN_FILENO) == 1;
}

void PrepareStandardStreams() {
  ::signal(SIGPIPE, SIG_IGN);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // open takes the lowest free number, which is this one.
    const int flags = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    const int taken = ::open("/dev/null", flags);
    if (taken != fd && taken >= 0) {
      ::close(taken);
    }
  }
}

bool StandardOutputReaderGone() {
  // A write end polls as an error once its last reader has closed.
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

void EndAsClosedPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  ::raise(SIGPIPE);
}

}  // namespace tarvel::cli
