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

std::string Failed(const std::string& what) {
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

std::optional<SerialLine> SerialLine::OpenPseudoTerminal(const std::string& link_path,
                                                         std::string* error) {
  SerialLine line;
  line.link_path_ = link_path;
  if (!link_path.empty() && LinkInUse(link_path)) {
    // Taking it over would cut another simulator's clients off, and its removal at our exit
    // would leave that simulator without its name.
    *error = link_path + " exists";
    return std::nullopt;
  }
  if (!line.OpenPty(error)) {
    return std::nullopt;
  }
  return line;
}

std::optional<SerialLine> SerialLine::OpenDevice(const std::string& path, std::string* error) {
  SerialLine line;
  line.device_path_ = path;
  line.path_ = path;
  line.fd_.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!line.fd_.valid()) {
    *error = Failed(path);
    return std::nullopt;
  }
  if (!SetRawLine(line.fd_.get())) {
    *error = Failed(path + ": serial settings");
    return std::nullopt;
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

bool SerialLine::OpenPty(std::string* error) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    *error = Failed("pseudo-terminal");
    return false;
  }
  char name[128] = {};
  if (::ptsname_r(master.get(), name, sizeof name) != 0) {
    *error = Failed("ptsname");
    return false;
  }
  UniqueFd keeper(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  // Raw both ways: an echo would send every reply straight back in as a request.
  if (!keeper.valid() || !SetRawLine(keeper.get()) || !SetRawLine(master.get(), false)) {
    *error = Failed(std::string(name));
    return false;
  }
  if (!link_path_.empty()) {
    // Made beside the target name and renamed over it, so that the link never dangles or is
    // missing for a client that opens it meanwhile.
    const std::string temporary = link_path_ + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(name, temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), link_path_.c_str()) != 0) {
      *error = Failed("link " + link_path_);
      ::unlink(temporary.c_str());
      return false;
    }
  }
  fd_ = std::move(master);
  peer_keeper_ = std::move(keeper);
  path_ = name;
  return true;
}

bool SerialLine::Reopen(std::string* error) {
  if (!device_path_.empty()) {
    fd_.reset();
    fd_.reset(::open(device_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd_.valid() || !SetRawLine(fd_.get())) {
      *error = Failed(device_path_);
      return false;
    }
    return true;
  }
  // The old pair goes first, so its clients get a hangup; the new one may reuse its number.
  fd_.reset();
  peer_keeper_.reset();
  return OpenPty(error);
}

}  // namespace tarvel::sim
