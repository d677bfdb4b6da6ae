#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/unique_fd.h"
#include "operations/record_file.h"

namespace tarvel {
namespace {

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// The newline that closes a torn line and the record in one system call: a reader or a kill sees
// them whole or not at all (short of a power cut, which the next append's newline mends). A
// regular file takes a write whole; should one come up short, the rest follows under the lock.
bool WriteAll(int fd, bool close_line, std::string_view line) {
  char newline = '\n';
  iovec parts[2] = {{&newline, close_line ? 1u : 0u},
                    {const_cast<char*>(line.data()), line.size()}};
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

// On a network file system flock falls back to a lock per process, which threads share: they
// take turns here first.
std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}

// A file just created lives on the disk only once its folder's entry does.
void SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) {
    ::fsync(dir.get());
  }
}

}  // namespace

RecordAppend AppendRecordLine(const std::string& path, std::string_view line) {
  RecordAppend result;
  const std::lock_guard<std::mutex> in_process(ProcessLock());
  const UniqueFd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    result.error = SystemError("cannot open " + path, errno);
    return result;
  }
  int locked = 0;
  while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    result.error = SystemError("cannot lock " + path, errno);
    return result;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    result.error = SystemError("cannot read " + path, errno);
    return result;
  }
  if (status.st_size > 0) {
    char last = '\n';
    if (::pread(fd.get(), &last, 1, status.st_size - 1) != 1) {
      result.error = SystemError("cannot read " + path, errno);
      return result;
    }
    result.closed_torn_line = last != '\n';
  }
  if (!WriteAll(fd.get(), result.closed_torn_line, line)) {
    result.error = SystemError("cannot write " + path, errno);
    return result;
  }
  if (::fsync(fd.get()) != 0) {
    result.error = SystemError("cannot flush " + path + " to the disk", errno);
    return result;
  }
  if (status.st_size == 0) {
    SyncFolderOf(path);
  }
  result.ok = true;
  return result;  // the lock ends with the descriptor
}

}  // namespace tarvel
