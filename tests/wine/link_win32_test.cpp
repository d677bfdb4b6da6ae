// The Win32 back-end on a real COM port of a wine prefix: a pseudo-terminal whose far end is
// tests/support/scripted_peer.py. run_link_wine_tests.sh sets up the port and the registry values
// and passes them in the environment. (Wine does not refuse a second opener of a serial device,
// as Windows does for a port opened without sharing, so that is not tested here.)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "link/port_discovery.h"
#include "link/serial_port.h"
#include "link/transact.h"

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

int EnvNumber(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? -1 : std::atoi(value);
}

std::vector<int> EnvNumbers(const char* name) {
  std::vector<int> numbers;
  const char* value = std::getenv(name);
  std::stringstream list(value == nullptr ? "" : value);
  std::string item;
  while (std::getline(list, item, ',')) {
    numbers.push_back(std::atoi(item.c_str()));
  }
  return numbers;
}

std::uint64_t ProcessCpuMs() {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    return 0;
  }
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) / 10'000;  // 100 ns units
}

class LinkWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    port_number_ = EnvNumber("TARVEL_TEST_COM");
    ASSERT_GT(port_number_, 0) << "run through run_link_wine_tests.sh";
  }

  Bytes Exchange(const Bytes& request) {
    std::array<std::uint8_t, kReplyBufferSize> reply{};
    const int length =
        Transact(port_, request.data(), static_cast<int>(request.size()), reply.data());
    return Bytes(reply.begin(), reply.begin() + length);
  }

  int port_number_ = -1;
  SerialPort port_;
};

TEST_F(LinkWin32Test, ListSerialPortsReadsTheRegistryValues) {
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  // Registry order is not sorted and not necessarily the order of writing: compare as sets.
  std::vector<int> listed = ComPortNumbers(ports);
  std::vector<int> expected = EnvNumbers("TARVEL_TEST_SERIALCOMM");
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  bool found = false;
  for (const SerialPortInfo& port : ports) {
    found = found || (port.name == "COM" + std::to_string(port_number_) &&
                      port.com_number == port_number_ && port.description == "Peer");
  }
  EXPECT_TRUE(found);
}

TEST_F(LinkWin32Test, OpeningAMissingPortFails) {
  ASSERT_EQ(port_.Open(port_number_), 1);
  EXPECT_EQ(port_.Open(EnvNumber("TARVEL_TEST_MISSING_COM")), 0);
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(port_.GetEventMask(), 0U);
}

TEST_F(LinkWin32Test, OpenSetsTheReceiveEvent) {
  ASSERT_EQ(port_.Open(port_number_), 1);
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(port_.GetEventMask(), static_cast<std::uint32_t>(EV_RXCHAR));
  port_.Close();
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  ASSERT_EQ(port_.Open("COM" + std::to_string(port_number_)), 1);
}

TEST_F(LinkWin32Test, AnsweredExchanges) {
  ASSERT_EQ(port_.Open(port_number_), 1);
  EXPECT_EQ(Exchange({0x01}), (Bytes{0x81, 0x01, 0x03}));
  EXPECT_EQ(Exchange({0x02}), (Bytes{0x82, 0xAB, 0xCD}));  // answered in lower case
  // The largest request in use (a firmware block) and a reply of the same size.
  Bytes block(519, 0);
  block[0] = 0x7E;
  for (std::size_t i = 1; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(i * 7);
  }
  Bytes echoed = block;
  echoed[0] = 0xFE;
  EXPECT_EQ(Exchange(block), echoed);
}

TEST_F(LinkWin32Test, SilentExchangeSendsThreeTimesWithoutSpinning) {
  ASSERT_EQ(port_.Open(port_number_), 1);
  const Bytes before = Exchange({0x7F});
  ASSERT_EQ(before.size(), 3U);

  const std::uint64_t cpu_start_ms = ProcessCpuMs();
  const DWORD start_ms = ::GetTickCount();
  EXPECT_TRUE(Exchange({0x03}).empty());
  const DWORD elapsed_ms = ::GetTickCount() - start_ms;
  const std::uint64_t cpu_ms = ProcessCpuMs() - cpu_start_ms;
  std::printf("silent three-try exchange: %lu ms, CPU %llu ms\n",
              static_cast<unsigned long>(elapsed_ms), static_cast<unsigned long long>(cpu_ms));
  EXPECT_GE(elapsed_ms, 590U);
  EXPECT_LT(elapsed_ms, 2000U);
  // Only a polling loop comes near this; the benchmark measures the real figure.
  EXPECT_LT(cpu_ms, elapsed_ms / 4);

  const Bytes after = Exchange({0x7F});
  ASSERT_EQ(after.size(), 3U);
  EXPECT_EQ(after[1] - before[1], 3);
}

TEST_F(LinkWin32Test, OpenCloseCyclesLeaveNoHandleBehind) {
  DWORD before = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
  const int missing = EnvNumber("TARVEL_TEST_MISSING_COM");
  for (int cycle = 0; cycle < 100; ++cycle) {
    if (cycle % 3 == 0) {
      EXPECT_EQ(port_.Open(missing), 0) << cycle;  // a failed open releases what it made
    }
    ASSERT_EQ(port_.Open(port_number_), 1) << cycle;
    if (cycle % 2 == 0) {
      port_.Close();
    }
  }
  port_.Close();
  DWORD after = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tarvel
