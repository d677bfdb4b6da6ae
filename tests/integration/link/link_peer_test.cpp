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
#include "process_cpu_time.h"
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
using Clock = std::chrono::steady_clock;

// Run on its own: the peer is gone afterwards.
TEST(PosixPeer, VanishedPeerFailsCleanly) {
  SerialPort port;
  ASSERT_EQ(port.Open(PosixPeer::Port()), 1);
  const auto exchange = [&](const Bytes& request) {
    std::array<std::uint8_t, kReplyBufferSize> reply{};
    const int length =
        Transact(port, request.data(), static_cast<int>(request.size()), reply.data());
    return Bytes(reply.begin(), reply.begin() + length);
  };
  EXPECT_EQ(exchange({0x01}), (Bytes{0x81, 0x01, 0x03}));
  const Bytes hang_up{0x7D};
  SendFrame(port, hang_up.data(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const double cpu_start_ms = ProcessCpuMs();
  const auto start = Clock::now();
  EXPECT_TRUE(exchange({0x01}).empty());
  const auto elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(elapsed_ms, 3 * static_cast<std::int64_t>(kReceiveWindowMs));
  EXPECT_LT(ProcessCpuMs() - cpu_start_ms, static_cast<double>(elapsed_ms) / 4);
  const Bytes bytes{1, 2, 3};
  EXPECT_EQ(port.Write(bytes.data(), 3), 0);
  EXPECT_TRUE(port.IsOpen());
  port.Close();
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace
}  // namespace tarvel::testing
