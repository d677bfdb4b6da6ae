#include "sim/serial_line_posix.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/raw_line_posix.h"

namespace tarvel::sim {
namespace {

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Anything at the path except a link left dangling by a simulator that did not end cleanly.
bool LinkInUse(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    return false;
  }
  struct stat target {};
  return !S_ISLNK(entry.st_mode) || ::stat(path.c_str(), &target) == 0;
}

}  // namespace

SimOutcome<SerialLine> SerialLine::OpenPseudoTerminal(const std::string& link_path) {
  SerialLine line;
  line.link_path_ = link_path;
  if (!link_path.empty() && LinkInUse(link_path)) {
    // Taking it over would cut another simulator's clients off, and its removal at our exit
    // would leave that simulator without its name.
    return link_path + " exists";
  }
  if (SimOutcome<Done> opened = line.OpenPty(); !opened) {
    return opened.error();
  }
  return line;
}

SimOutcome<SerialLine> SerialLine::OpenDevice(const std::string& path) {
  SerialLine line;
  line.device_path_ = path;
  line.path_ = path;
  line.fd_.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!line.fd_.valid()) {
    return SystemError(path);
  }
  if (!SetRawLine(line.fd_.get())) {
    return SystemError(path + ": serial settings");
  }
  return line;
}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
  if (this != &other) {
    RemoveLink();
    fd_ = std::move(other.fd_);
    peer_keeper_ = std::move(other.peer_keeper_);
    path_ = std::move(other.path_);
    link_path_ = std::exchange(other.link_path_, {});
    device_path_ = std::move(other.device_path_);
  }
  return *this;
}

SerialLine::~SerialLine() {
  RemoveLink();
}

void SerialLine::RemoveLink() {
  if (!link_path_.empty() && fd_.valid()) {
    ::unlink(link_path_.c_str());  // already gone is as good
  }
}

SimOutcome<Done> SerialLine::OpenPty() {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return SystemError("pseudo-terminal");
  }
  char name[128] = {};
  if (::ptsname_r(master.get(), name, sizeof name) != 0) {
    return SystemError("ptsname");
  }
  UniqueFd keeper(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // Raw both ways: an echo would send every reply straight back in as a request.
  if (!keeper.valid() || !SetRawLine(keeper.get()) || !SetRawLine(master.get(), false)) {
    return SystemError(std::string(name));
  }
  if (!link_path_.empty()) {
    // Made beside the target name and renamed over it, so that the link never dangles or is
    // missing for a client that opens it meanwhile.
    const std::string temporary = link_path_ + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link_path_.c_str()) != 0) {
      std::string reason = SystemError("link " + link_path_);
      ::unlink(temporary.c_str());
      return reason;
    }
  }
  fd_ = std::move(master);
  peer_keeper_ = std::move(keeper);
  path_ = name;
  return Done{};
}

SimOutcome<Done> SerialLine::Reopen() {
  if (!device_path_.empty()) {
    fd_.reset();
    fd_.reset(::open(device_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_.valid() || !SetRawLine(fd_.get())) {
      return SystemError(device_path_);
    }
    return Done{};
  }
  // The old pair goes first, so its clients get a hangup; the new one may reuse its number.
  fd_.reset();
  peer_keeper_.reset();
  return OpenPty();
}

}  // namespace tarvel::sim
