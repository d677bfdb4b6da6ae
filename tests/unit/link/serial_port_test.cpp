/*
 * Checks how SerialPort moves between open and closed, using a fake line in place of a device.
 * Each test drives the port, then reads from the line which devices were opened, how often it was
 * closed and what was written.
 */
#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "bytes.h"
#include "fake_serial_line.h"

namespace tarvel {
namespace {

using testing::Bytes;
using testing::FakeSerialLine;
using testing::MakeFakeSerialBackend;

class SerialPortTest : public ::testing::Test {
 protected:
  // Must stay declared before port_: members are initialised in this order, and port_ is built
  // from line_.
  std::shared_ptr<FakeSerialLine> line_ = std::make_shared<FakeSerialLine>();
  SerialPort port_{MakeFakeSerialBackend(line_)};
};

TEST_F(SerialPortTest, NewPortIsClosed) {
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(port_.GetEventMask(), 0U);
}

TEST_F(SerialPortTest, OpenByNumberUsesTheDevicePath) {
  ASSERT_TRUE(port_.Open(3));
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(port_.GetEventMask(), kEventRxChar);
  ASSERT_TRUE(port_.Open(12));
  EXPECT_EQ(line_->opened_devices(), (std::vector<std::string>{"\\\\.\\COM3", "\\\\.\\COM12"}));
  EXPECT_EQ(ComPortDevicePath(7), "\\\\.\\COM7");
}

TEST_F(SerialPortTest, FailedOpenLeavesThePortClosed) {
  line_->set_refuse_open(true);
  EXPECT_FALSE(port_.Open(5));
  EXPECT_FALSE(port_.IsOpen());
}

TEST_F(SerialPortTest, OpenClosesAnOpenPortFirstEvenWhenTheNewOpenFails) {
  ASSERT_TRUE(port_.Open("/dev/ttyUSB0"));
  line_->set_refuse_open(true);
  EXPECT_FALSE(port_.Open("/dev/ttyUSB1"));
  EXPECT_FALSE(port_.IsOpen());
  // The one close belongs to the first port; the failed open adds none.
  EXPECT_EQ(line_->close_count(), 1);
}

TEST_F(SerialPortTest, SecondCloseDoesNothing) {
  ASSERT_TRUE(port_.Open(1));
  port_.Close();
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_EQ(line_->close_count(), 1);
}

TEST_F(SerialPortTest, ClosedPortWritesAndReadsNothing) {
  const Bytes bytes{1, 2, 3};
  std::array<std::uint8_t, 8> buffer{};
  // Bytes are scheduled on the line, so the empty read below comes from the closed port.
  line_->DeliverAt(line_->now_ms(), {9, 9});
  EXPECT_EQ(port_.Write(bytes.data(), 3), 0);
  EXPECT_EQ(port_.ReadQueued(buffer.data(), 8), 0);
  EXPECT_TRUE(line_->writes().empty());
}

TEST_F(SerialPortTest, DestructionClosesThePort) {
  // Uses its own line and port, as the fixture's port_ outlives the test body.
  auto line = std::make_shared<FakeSerialLine>();
  {
    SerialPort port(MakeFakeSerialBackend(line));
    ASSERT_TRUE(port.Open(2));
  }
  EXPECT_FALSE(line->is_open());
}

}  // namespace
}  // namespace tarvel
