// The POSIX back-end held to the serial-port contract over a real pseudo-terminal, against a
// separate peer process (scripted_peer.py, started by run_with_peer.sh).
#include <dirent.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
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

// Run on its own: the peer is gone afterwards.
TEST(PosixPeer, VanishedPeerFailsCleanly) {
  SerialPort port;
  ASSERT_TRUE(port.Open(PosixPeer::Port()));
  const auto exchange = [&](const Bytes& request) {
    Outcome<Bytes> reply = Transact(port, request);
    return reply ? std::move(reply).value() : Bytes{};
  };
  EXPECT_EQ(exchange({0x01}), (Bytes{0x81, 0x01, 0x03}));
  const Bytes hang_up{0x7D};
  ASSERT_TRUE(SendFrame(port, hang_up));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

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
