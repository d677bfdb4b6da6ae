// The kernel's uevents on a netlink socket (the group the kernel itself sends to, which needs no
// privilege and no udev daemon).
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "ports/port_watch.h"

namespace tarvel {

struct DeviceEvents::Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

DeviceEvents::DeviceEvents() : socket_(std::make_unique<Socket>()) {
  const int fd =
      ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) {
    return;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1;  // the kernel's own events
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return;
  }
  socket_->fd = fd;
}

DeviceEvents::~DeviceEvents() = default;

bool DeviceEvents::available() const {
  return socket_->fd >= 0;
}

bool DeviceEvents::Wait(std::chrono::milliseconds most) {
  if (socket_->fd < 0) {
    ::usleep(static_cast<useconds_t>(std::max<long long>(0, most.count()) * 1000));
    return false;
  }
  pollfd waiting{socket_->fd, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, static_cast<int>(most.count()));
  if (ready <= 0) {
    return false;
  }
  // Every event that has come is taken: what they say is read from the port list afterwards.
  std::array<char, 8192> buffer{};
  while (::recv(socket_->fd, buffer.data(), buffer.size(), 0) > 0 || errno == EINTR) {
  }
  return true;
}

}  // namespace tarvel
