// What every serial back-end owes SerialPort and Transact, as one typed test suite: each back-end's
// test program instantiates it with a Peer type that names the port of tests/support/
// scripted_peer.py, a port that does not exist, and how many handles the process holds.
//
//   struct Peer {
//     static std::string Port();          // empty when the runner script did not set one up
//     static std::string MissingPort();
//     static int OpenHandleCount();       // descriptors or handles; 0 or less when unknown
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Posix, SerialPortContract, PosixPeer);
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link/frame_codec.h"
#include "link/serial_port.h"
#include "link/transact.h"
#include "process_cpu_time.h"

namespace tarvel::testing {

using PortBytes = std::vector<std::uint8_t>;

template <class Peer>
class SerialPortContract : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override {
    ASSERT_FALSE(Peer::Port().empty()) << "run through the runner script that starts the peer";
  }

  void OpenPeer() { ASSERT_TRUE(port_.Open(Peer::Port())) << Peer::Port(); }

  PortBytes Exchange(const PortBytes& request) {
    Outcome<PortBytes> reply = Transact(port_, request);
    return reply ? std::move(reply).value() : PortBytes{};
  }

  // The peer's counts: silent requests and accepted frames (this query included).
  std::pair<int, int> PeerCounts() {
    const PortBytes reply = Exchange({0x7F});
    EXPECT_EQ(reply.size(), 3U);
    return reply.size() == 3 ? std::pair<int, int>{reply[1], reply[2]}
                             : std::pair<int, int>{-1, -1};
  }

  static std::int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }

  SerialPort port_;
};

TYPED_TEST_SUITE_P(SerialPortContract);

TYPED_TEST_P(SerialPortContract, AnsweredExchanges) {
  ASSERT_NO_FATAL_FAILURE(this->OpenPeer());
  EXPECT_EQ(this->Exchange({0x01}), (PortBytes{0x81, 0x01, 0x03}));
  EXPECT_EQ(this->Exchange({0x02}), (PortBytes{0x82, 0xAB, 0xCD}));  // answered in lower case
  // A firmware block's request, and the largest frames a window holds, both ways: a request of
  // 1997 bytes is 4000 on the line, and so is its echo.
  for (const std::size_t size : {std::size_t{519}, std::size_t{kMaxRequestPayload}}) {
    PortBytes request(size);
    request[0] = 0x7E;
    for (std::size_t i = 1; i < size; ++i) {
      request[i] = static_cast<std::uint8_t>(i * 13);
    }
    PortBytes echoed = request;
    echoed[0] = 0xFE;
    EXPECT_EQ(this->Exchange(request), echoed) << size;
  }
}

TYPED_TEST_P(SerialPortContract, SilentPeerGetsThreeSendsAndNoSpinning) {
  ASSERT_NO_FATAL_FAILURE(this->OpenPeer());
  const auto before = this->PeerCounts();
  const double cpu_start_ms = ProcessCpuMs();
  const auto start = TestFixture::Clock::now();
  EXPECT_TRUE(this->Exchange({0x03}).empty());
  const std::int64_t elapsed_ms = TestFixture::MsSince(start);
  const double cpu_ms = ProcessCpuMs() - cpu_start_ms;
  EXPECT_GE(elapsed_ms, 3 * static_cast<std::int64_t>(kReceiveWindowMs));
  EXPECT_LT(elapsed_ms, 2000);
  // Only a polling loop comes near this; the benchmarks measure the real figure.
  EXPECT_LT(cpu_ms, static_cast<double>(elapsed_ms) / 4);
  const auto after = this->PeerCounts();
  EXPECT_EQ(after.first - before.first, 3);
}

TYPED_TEST_P(SerialPortContract, ReplyThatMissesItsWindowIsTakenByTheNextAndItsTwinSkipped) {
  ASSERT_NO_FATAL_FAILURE(this->OpenPeer());
  const auto before = this->PeerCounts();
  // Answered 250 ms after each send: the first answer arrives during the second window.
  EXPECT_EQ(this->Exchange({0x7C, 25}), (PortBytes{0xFC}));
  // Once the answer to the second send is in: it answers another request, so the next exchange
  // skips it and takes its own reply.
  ASSERT_TRUE(this->port_.WaitForInput(30000)) << "the answer to the second send";
  EXPECT_EQ(this->Exchange({0x01}), (PortBytes{0x81, 0x01, 0x03}));
  const auto after = this->PeerCounts();
  EXPECT_EQ(after.second - before.second, 4);  // two sends, the version request and the query
}

TYPED_TEST_P(SerialPortContract, ReadQueuedTakesAtMostTheRoomAndLeavesTheRest) {
  ASSERT_NO_FATAL_FAILURE(this->OpenPeer());
  const PortBytes request{0x01};
  ASSERT_TRUE(SendFrame(this->port_, request));
  const PortBytes reply = EncodeFrame(PortBytes{0x81, 0x01, 0x03});
  // Three bytes at a time: every read stays within its room and nothing in between is lost.
  PortBytes received;
  const auto deadline = TestFixture::Clock::now() + std::chrono::seconds(2);
  while (received.size() < reply.size() && TestFixture::Clock::now() < deadline) {
    if (!this->port_.WaitForInput(50)) {
      continue;
    }
    std::array<std::uint8_t, 8> chunk{};
    chunk.fill(0xEE);
    const int got = this->port_.ReadQueued(chunk.data(), 3);
    ASSERT_GE(got, 0);
    ASSERT_LE(got, 3);
    EXPECT_EQ(chunk[3], 0xEE);  // nothing written beyond the room
    received.insert(received.end(), chunk.begin(), chunk.begin() + got);
  }
  EXPECT_EQ(received, reply);
}

TYPED_TEST_P(SerialPortContract, OpeningAMissingPortClosesTheOpenOneAndFails) {
  ASSERT_NO_FATAL_FAILURE(this->OpenPeer());
  EXPECT_FALSE(this->port_.Open(TypeParam::MissingPort()));
  EXPECT_FALSE(this->port_.IsOpen());
  EXPECT_EQ(this->port_.GetEventMask(), 0U);
  ASSERT_NO_FATAL_FAILURE(this->OpenPeer());
  EXPECT_TRUE(this->port_.IsOpen());
}

TYPED_TEST_P(SerialPortContract, OpenCloseCyclesLeaveNoHandleBehind) {
  const int before = TypeParam::OpenHandleCount();
  for (int cycle = 0; cycle < 100; ++cycle) {
    if (cycle % 3 == 0) {
      EXPECT_FALSE(this->port_.Open(TypeParam::MissingPort())) << cycle;  // releases what it made
    }
    ASSERT_TRUE(this->port_.Open(TypeParam::Port())) << cycle;
    if (cycle % 2 == 0) {
      this->port_.Close();
    }  // otherwise the next Open closes it
  }
  this->port_.Close();
  this->port_.Close();
  EXPECT_FALSE(this->port_.IsOpen());
  if (before <= 0) {
    // Wine counts no handles (GetProcessHandleCount gives 0): only the opens were checked.
    GTEST_SKIP() << "this system does not count the process's handles";
  }
  EXPECT_EQ(TypeParam::OpenHandleCount(), before);
}

REGISTER_TYPED_TEST_SUITE_P(SerialPortContract, AnsweredExchanges,
                            SilentPeerGetsThreeSendsAndNoSpinning,
                            ReplyThatMissesItsWindowIsTakenByTheNextAndItsTwinSkipped,
                            ReadQueuedTakesAtMostTheRoomAndLeavesTheRest,
                            OpeningAMissingPortClosesTheOpenOneAndFails,
                            OpenCloseCyclesLeaveNoHandleBehind);

}  // namespace tarvel::testing
