// The POSIX back-end held to the serial-port contract over a real pseudo-terminal, against a
// separate peer process (scripted_peer.py, started by run_with_peer.sh).
#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/serial_port.h"
#include "link/transact.h"
#include "serial_port_contract.h"

namespace tarvel::testing {
namespace {

struct PosixPeer {
  static std::string Port() {
    const char* device = std::getenv("TARVEL_TEST_PEER_DEVICE");
    return device == nullptr ? std::string() : std::string(device);
  }
  static std::string MissingPort() { return "/dev/tarvel-no-such-tty"; }
  static int OpenHandleCount() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
      return -1;
    }
    int count = 0;
    while (::readdir(dir) != nullptr) {
      ++count;
    }
    ::closedir(dir);
    return count;
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, SerialPortContract, PosixPeer);

namespace {

using Bytes = std::vector<std::uint8_t>;

// This process's descriptor of the terminal at `device` (the port's own), found by its device
// number while the terminal is there; -1 when there is none.
int OwnDescriptorOf(const std::string& device) {
  struct stat wanted {};
  if (::stat(device.c_str(), &wanted) != 0) {
    return -1;
  }
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    return -1;
  }
  int found = -1;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat held {};
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && ::fstat(fd, &held) == 0 && S_ISCHR(held.st_mode) &&
        held.st_rdev == wanted.st_rdev) {
      found = fd;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Waits until the system reports the line on `fd` hung up (the peer has closed its end), for at
// most `bound`: a bound that only a peer that never hangs up reaches.
bool WaitForHangUp(int fd, std::chrono::milliseconds bound) {
  // No events asked for: poll reports only a hang-up or an error.
  pollfd entry{fd, 0, 0};
  return ::poll(&entry, 1, static_cast<int>(bound.count())) == 1 && (entry.revents & POLLHUP) != 0;
}

// Run on its own: the peer is gone afterwards.
TEST(PosixPeer, VanishedPeerFailsCleanly) {
  SerialPort port;
  ASSERT_TRUE(port.Open(PosixPeer::Port()));
  const auto exchange = [&](const Bytes& request) {
    Outcome<Bytes> reply = Transact(port, request);
    return reply ? std::move(reply).value() : Bytes{};
  };
  EXPECT_EQ(exchange({0x01}), (Bytes{0x81, 0x01, 0x03}));
  const int line = OwnDescriptorOf(PosixPeer::Port());
  ASSERT_GE(line, 0) << "no descriptor of " << PosixPeer::Port();
  const Bytes hang_up{0x7D};
  ASSERT_TRUE(SendFrame(port, hang_up));
  ASSERT_TRUE(WaitForHangUp(line, std::chrono::seconds(30))) << "the peer did not hang up";

  // The system reports the line gone: the exchange says so instead of trying three times.
  const Bytes request{0x01};
  const auto outcome = Transact(port, request);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.failure(), Failure::kLineLost);
  const Bytes bytes{1, 2, 3};
  EXPECT_EQ(port.Write(bytes.data(), 3), 0);
  EXPECT_TRUE(port.IsOpen());
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace tarvel::testing
