// Transact over a real pseudo-terminal against a separate peer process (scripted_peer.py, started
// by run_with_peer.sh).
#include <sys/resource.h>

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

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

std::int64_t ProcessCpuMs() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    return 0;
  }
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* device = std::getenv("TARVEL_TEST_PEER_DEVICE");
    ASSERT_NE(device, nullptr) << "run through run_with_peer.sh";
    ASSERT_EQ(port_.Open(device), 1);
  }

  Bytes Exchange(const Bytes& request) {
    std::array<std::uint8_t, kReplyBufferSize> reply{};
    const int length =
        Transact(port_, request.data(), static_cast<int>(request.size()), reply.data());
    return Bytes(reply.begin(), reply.begin() + length);
  }

  // The peer's counts: silent requests and accepted frames (this query included).
  std::pair<int, int> PeerCounts() {
    const Bytes reply = Exchange({0x7F});
    EXPECT_EQ(reply.size(), 3U);
    return reply.size() == 3 ? std::pair<int, int>{reply[1], reply[2]}
                             : std::pair<int, int>{-1, -1};
  }

  SerialPort port_;
};

TEST_F(PeerTest, AnsweredExchanges) {
  EXPECT_EQ(Exchange({0x01}), (Bytes{0x81, 0x01, 0x03}));
  EXPECT_EQ(Exchange({0x02}), (Bytes{0x82, 0xAB, 0xCD}));
  // The largest frames a window holds, both ways: a request of 1997 bytes is 4000 on the line,
  // and so is its echo.
  for (const std::size_t size : {std::size_t{519}, std::size_t{kMaxRequestPayload}}) {
    Bytes request(size);
    request[0] = 0x7E;
    for (std::size_t i = 1; i < size; ++i) {
      request[i] = static_cast<std::uint8_t>(i * 13);
    }
    Bytes echoed = request;
    echoed[0] = 0xFE;
    EXPECT_EQ(Exchange(request), echoed) << size;
  }
}

TEST_F(PeerTest, SilentPeerGetsThreeSendsAndNoSpinning) {
  const auto before = PeerCounts();
  const std::int64_t cpu_start_ms = ProcessCpuMs();
  const auto start = Clock::now();
  EXPECT_TRUE(Exchange({0x03}).empty());
  const std::int64_t elapsed_ms = MsSince(start);
  const std::int64_t cpu_ms = ProcessCpuMs() - cpu_start_ms;
  EXPECT_GE(elapsed_ms, 3 * static_cast<std::int64_t>(kReceiveWindowMs));
  // Only a polling loop comes near this; the benchmark measures the real figure.
  EXPECT_LT(cpu_ms, elapsed_ms / 4);
  const auto after = PeerCounts();
  EXPECT_EQ(after.first - before.first, 3);
}

TEST_F(PeerTest, ReplyThatMissesItsWindowIsTakenByTheNext) {
  const auto before = PeerCounts();
  // Answered 250 ms after each send: the first answer arrives during the second window.
  EXPECT_EQ(Exchange({0x7C, 25}), (Bytes{0xFC}));
  const auto after = PeerCounts();
  EXPECT_EQ(after.second - before.second, 3);  // two sends and the query
  // Let the answer to the second send arrive, then make sure it is no more than a stale frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Exchange({0x01}), (Bytes{0xFC}));
  EXPECT_EQ(Exchange({0x01}), (Bytes{0x81, 0x01, 0x03}));
}

TEST_F(PeerTest, VanishedPeerFailsCleanly) {
  EXPECT_EQ(Exchange({0x01}), (Bytes{0x81, 0x01, 0x03}));
  const Bytes hang_up{0x7D};
  SendFrame(port_, hang_up.data(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const std::int64_t cpu_start_ms = ProcessCpuMs();
  const auto start = Clock::now();
  EXPECT_TRUE(Exchange({0x01}).empty());
  const std::int64_t elapsed_ms = MsSince(start);
  EXPECT_GE(elapsed_ms, 3 * static_cast<std::int64_t>(kReceiveWindowMs));
  EXPECT_LT(ProcessCpuMs() - cpu_start_ms, elapsed_ms / 4);
  const Bytes bytes{1, 2, 3};
  EXPECT_EQ(port_.Write(bytes.data(), 3), 0);
  EXPECT_TRUE(port_.IsOpen());
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
}

}  // namespace
}  // namespace tarvel
