#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/unique_fd.h"
#include "operations/record_file.h"

namespace tarvel {
namespace {

// Where an append stopped, and the system's error there.
enum class AppendStep : int { kDone, kOpen, kLock, kRead, kWrite, kFlush };

struct AppendReport {
  AppendStep failed = AppendStep::kDone;
  int error = 0;
  bool closed_torn_line = false;
};

// The newline that closes a torn line and the record in one system call. A regular file takes a
// write whole; should one come up short, the rest follows under the lock.
bool WriteAll(int fd, bool close_line, const char* data, std::size_t size) {
  char newline = '\n';
  iovec parts[2] = {{&newline, close_line ? 1u : 0u}, {const_cast<char*>(data), size}};
  std::size_t first = 0;
  while (first < 2) {
    const ssize_t wrote = ::writev(fd, parts + first, static_cast<int>(2 - first));
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote < 0 || (wrote == 0 && parts[first].iov_len + parts[1].iov_len > 0)) {
      return false;
    }
    auto left = static_cast<std::size_t>(wrote);
    while (first < 2 && left >= parts[first].iov_len) {
      left -= parts[first].iov_len;
      ++first;
    }
    if (first < 2) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}

// The append itself, in system calls only: it runs in the writer process below, a child of a
// program that may have threads, where nothing but async-signal-safe calls may run.
AppendReport AppendWithSystemCalls(const char* path, const char* folder, const char* data,
                                   std::size_t size) {
  AppendReport report;
  const auto fail = [&report](AppendStep step) {
    report.failed = step;
    report.error = errno;
    return report;
  };
  const UniqueFd fd(::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    return fail(AppendStep::kOpen);
  }
  int locked = 0;
  while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    return fail(AppendStep::kLock);
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return fail(AppendStep::kRead);
  }
  if (status.st_size > 0) {
    char last = '\n';
    if (::pread(fd.get(), &last, 1, status.st_size - 1) != 1) {
      return fail(AppendStep::kRead);
    }
    report.closed_torn_line = last != '\n';
  }
  if (!WriteAll(fd.get(), report.closed_torn_line, data, size)) {
    return fail(AppendStep::kWrite);
  }
  if (::fsync(fd.get()) != 0) {
    return fail(AppendStep::kFlush);
  }
  if (status.st_size == 0) {
    // A file just created lives on the disk only once its folder's entry does.
    const UniqueFd dir(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
      ::fsync(dir.get());
    }
  }
  return report;  // the lock ends with the descriptor
}

// A kill -9 can cut even one write() to a regular file short: the kernel looks for a fatal signal
// before each page it copies, so a line that crosses a page boundary of the file may end torn
// there. The append therefore runs in a process of its own, which a kill -9 of the program does
// not reach and which ignores the terminal's and the service manager's signals: the line is
// written whole and flushed even when the program dies meanwhile. Where no process can be made,
// the append runs here. Signals to the whole process group (kill -9 -PGID) and power cuts can
// still tear the last line; the next append closes it.
AppendReport AppendInWriterProcess(const char* path, const char* folder, const char* data,
                                   std::size_t size) {
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
    return AppendWithSystemCalls(path, folder, data, size);
  }
  const UniqueFd report_in(report_pipe[0]);
  UniqueFd report_out(report_pipe[1]);
  // _Fork: no fork handlers run, so no lock another thread held is taken in the child.
  const pid_t writer = ::_Fork();
  if (writer < 0) {
    return AppendWithSystemCalls(path, folder, data, size);
  }
  if (writer == 0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
      ::sigaction(signal, &ignore, nullptr);
    }
    const AppendReport report = AppendWithSystemCalls(path, folder, data, size);
    const ssize_t sent = ::write(report_out.get(), &report, sizeof report);
    ::_exit(sent == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  report_out.reset();
  AppendReport report;
  std::size_t got = 0;
  while (got < sizeof report) {
    const ssize_t n =
        ::read(report_in.get(), reinterpret_cast<char*>(&report) + got, sizeof report - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  int status = 0;
  while (::waitpid(writer, &status, 0) < 0 && errno == EINTR) {
  }
  if (got < sizeof report) {
    report = {AppendStep::kWrite, EIO, false};  // the writer died before it could say
  }
  return report;
}

// On a network file system flock falls back to a lock per process, which threads share: they
// take turns here first.
std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

}  // namespace

Outcome<RecordAppended, std::string> AppendRecordLine(const std::string& path,
                                                      std::string_view line) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string data(line);
  AppendReport report;
  {
    const std::lock_guard<std::mutex> in_process(ProcessLock());
    report = AppendInWriterProcess(path.c_str(), folder.c_str(), data.data(), data.size());
  }
  switch (report.failed) {
    case AppendStep::kDone:
      return RecordAppended{report.closed_torn_line};
    case AppendStep::kOpen:
      return SystemError("cannot open " + path, report.error);
    case AppendStep::kLock:
      return SystemError("cannot lock " + path, report.error);
    case AppendStep::kRead:
      return SystemError("cannot read " + path, report.error);
    case AppendStep::kWrite:
      return SystemError("cannot write " + path, report.error);
    case AppendStep::kFlush:
      return SystemError("cannot flush " + path + " to the disk", report.error);
  }
  return SystemError("cannot write " + path, EIO);
}

Outcome<std::string, std::string> ReadRecordFile(const std::string& path) {
  const auto failed = [&path](int error) {
    return FailWith(SystemError("cannot read record file " + path, error));
  };
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    return failed(errno);
  }
  int locked = 0;
  while ((locked = ::flock(fd.get(), LOCK_SH)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    return failed(errno);
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return failed(errno);
    }
    if (got == 0) {
      return text;  // the lock ends with the descriptor
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace tarvel
