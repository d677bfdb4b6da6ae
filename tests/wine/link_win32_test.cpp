// The Win32 back-end on a real COM port of a wine prefix: a pseudo-terminal whose far end is
// tests/support/scripted_peer.py. run_link_wine_tests.sh sets up the port and the registry values
// and passes them in the environment. The back-end is held to the serial-port contract, plus what
// only Windows has: port numbers, the receive event, the SERIALCOMM list. (Wine does not refuse
// a second opener of a serial device, as Windows does for a port opened without sharing, so that
// is not tested here.)
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "link/serial_port.h"
#include "ports/port_discovery.h"
#include "serial_port_contract.h"

namespace tarvel::testing {
namespace {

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

struct Win32Peer {
  static std::string Port() {
    const int number = EnvNumber("TARVEL_TEST_COM");
    return number > 0 ? "COM" + std::to_string(number) : std::string();
  }
  static std::string MissingPort() {
    return "COM" + std::to_string(EnvNumber("TARVEL_TEST_MISSING_COM"));
  }
  static int OpenHandleCount() {
    DWORD count = 0;
    return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
  }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SerialPortContract, Win32Peer);

namespace {

class LinkWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    port_number_ = EnvNumber("TARVEL_TEST_COM");
    ASSERT_GT(port_number_, 0) << "run through run_link_wine_tests.sh";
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

TEST_F(LinkWin32Test, OpenByNumberSetsTheReceiveEvent) {
  ASSERT_TRUE(port_.Open(port_number_));
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(port_.GetEventMask(), static_cast<std::uint32_t>(EV_RXCHAR));
  EXPECT_FALSE(port_.Open(EnvNumber("TARVEL_TEST_MISSING_COM")));
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(port_.GetEventMask(), 0U);
}

}  // namespace
}  // namespace tarvel::testing
