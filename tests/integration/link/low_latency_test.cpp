// Low-latency mode on real terminals: quiet where a port has no such setting, set where it has.
#include "link/low_latency.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "link/serial_port.h"
#include "pty_pair.h"

namespace tarvel {
namespace {

TEST(LowLatencyTest, PortsWithoutTheSettingAreLeftAloneAndStillOpen) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.valid());
  UniqueFd slave(::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(slave.valid());
  EXPECT_EQ(RequestLowLatency(slave.get()), LowLatency::kUnsupported);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const UniqueFd read_end(pipe_fds[0]);
  const UniqueFd write_end(pipe_fds[1]);
  EXPECT_EQ(RequestLowLatency(read_end.get()), LowLatency::kUnsupported);

  SerialPort port;
  EXPECT_TRUE(port.Open(pty.slave_path()));
}

// A UART driver has the setting. The machine's first one, when it has one and lets us change it;
// its flags are put back afterwards.
TEST(LowLatencyTest, UartPortIsSwitchedToLowLatency) {
  UniqueFd fd(::open("/dev/ttyS0", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  serial_struct before{};
  if (!fd.valid() || ::ioctl(fd.get(), TIOCGSERIAL, &before) != 0) {
    GTEST_SKIP() << "no /dev/ttyS0 with serial settings here";
  }
  serial_struct cleared = before;
  cleared.flags &= ~ASYNC_LOW_LATENCY;
  if (::ioctl(fd.get(), TIOCSSERIAL, &cleared) != 0) {
    GTEST_SKIP() << "may not change /dev/ttyS0's settings";
  }
  EXPECT_EQ(RequestLowLatency(fd.get()), LowLatency::kEnabled);
  serial_struct after{};
  ASSERT_EQ(::ioctl(fd.get(), TIOCGSERIAL, &after), 0);
  EXPECT_NE(after.flags & ASYNC_LOW_LATENCY, 0);
  // Asking again changes nothing and still reports the mode.
  EXPECT_EQ(RequestLowLatency(fd.get()), LowLatency::kEnabled);
  ::ioctl(fd.get(), TIOCSSERIAL, &before);
}

}  // namespace
}  // namespace tarvel
