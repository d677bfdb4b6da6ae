// The POSIX back-end on real pseudo-terminals.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "link/serial_port.h"
#include "ports/port_discovery.h"
#include "pty_pair.h"

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::PtyPair;
using Clock = std::chrono::steady_clock;

// Expects one write to take all the bytes, so a short write fails the test. The fatal assertion
// returns only from this helper; the calling test runs on.
void WriteAll(int fd, const Bytes& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads from fd until count bytes came or a second passed.
Bytes ReadSome(int fd, std::size_t count) {
  // May return more than count, since a read takes up to 256 bytes, or fewer when time runs out,
  // so callers compare the whole result. The clock is checked between polls of 50 ms, which lets
  // the second be overrun by about one poll.
  Bytes bytes;
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  while (bytes.size() < count && Clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 50) > 0) {
      std::array<std::uint8_t, 256> chunk{};
      const ssize_t got = ::read(fd, chunk.data(), chunk.size());
      // End of input or an error ends the loop early with what has come so far; polling on would
      // report the same state until the deadline.
      if (got <= 0) {
        break;
      }
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
  }
  return bytes;
}

// The count includes "." and ".." and the descriptor that opendir itself holds. That surplus is
// the same each time, so only the difference between two counts means anything.
int OpenDescriptorCount() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    // No valid count is negative, so a test that first asserts a positive count stops here instead
    // of comparing two failures as equal.
    return -1;
  }
  while (::readdir(dir) != nullptr) {
    ++count;
  }
  ::closedir(dir);
  return count;
}

class PosixSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.valid()); }

  // Declared before port_, so it is destroyed after it: the master side is still open while the
  // port is torn down.
  PtyPair pty_;
  SerialPort port_;
};

TEST_F(PosixSerialPortTest, OpensRawAt115200With8N1) {
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_EQ(port_.GetEventMask(), kEventRxChar);
  // The master reports the terminal settings that the slave was given.
  termios settings{};
  ASSERT_EQ(::tcgetattr(pty_.master(), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B115200));
  EXPECT_EQ(::cfgetispeed(&settings), static_cast<speed_t>(B115200));
  // CSIZE covers several bits, so the masked value is compared with CS8 instead of being tested
  // for non-zero. PARENB and CSTOPB both clear mean no parity and one stop bit.
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0U);
  // With ICANON input would be held back until a line end, with ECHO it would be sent back to the
  // peer, and with ISIG a received 0x03 would by default count as an interrupt character instead
  // of data.
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0U);
  EXPECT_EQ(settings.c_oflag & OPOST, 0U);
}

TEST_F(PosixSerialPortTest, OpenFailuresLeaveThePortClosedAndKeepTheReason) {
  struct Case {
    const char* name;
    std::string device;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"missing", "/dev/tarvel-no-such-port", ENOENT, "No such file or directory"},
      {"not a terminal", "/dev/null", ENOTTY, "not a serial port"},
      {"a folder", "/dev", EISDIR, "Is a directory"},
      {"empty", "", EINVAL, "not a device path"},
      {"Windows device path", ComPortDevicePath(3), EINVAL, "not a device path"}};
  for (const Case& c : cases) {
    // Each case starts from an open port, so the check for a closed port below shows that a failed
    // Open also gives up the line held before.
    ASSERT_TRUE(port_.Open(pty_.slave_path())) << c.name;
    const Opened opened = port_.Open(c.device);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_FALSE(port_.IsOpen()) << c.name;
    EXPECT_EQ(opened.error().code, c.code) << c.name;
    // Only the start is compared, so the message may carry further detail after the reason.
    EXPECT_TRUE(opened.error().message.starts_with(c.message))
        << c.name << ": " << opened.error().message;
  }
  EXPECT_FALSE(port_.Open(3));
}

TEST_F(PosixSerialPortTest, SecondOpenerIsRefusedUntilTheFirstCloses) {
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  SerialPort second;
  // Both ports live in one process, so the refusal must also work between two opens of the same
  // process.
  const Opened refused = second.Open(pty_.slave_path());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (SerialError{EWOULDBLOCK, "in use by another program"}));
  port_.Close();
  EXPECT_TRUE(second.Open(pty_.slave_path()));
}

// A simulator holds its own descriptor of the line, so the terminal outlives our close; its
// exclusive flag must not, or the next non-root opener is refused (root passes it regardless,
// so the flag itself is read here).
TEST_F(PosixSerialPortTest, CloseGivesUpExclusiveUseWhileOthersHoldTheLine) {
  // Opened before port_ takes the line, because the exclusive flag would make this open fail for a
  // non-root user.
  UniqueFd other(::open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(other.valid());
  int exclusive = -1;
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  ASSERT_EQ(::ioctl(other.get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  port_.Close();
  ASSERT_EQ(::ioctl(other.get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

TEST_F(PosixSerialPortTest, BytesPassBothWays) {
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  // The frame holds the control bytes 0x02 and 0x03, so it arrives unchanged only if the line
  // treats them as plain data.
  const Bytes request{0x02, 0x31, 0x30, 0x30, 0x31, 0x31, 0x31, 0x03};
  EXPECT_EQ(port_.Write(request.data(), static_cast<int>(request.size())), 8);
  EXPECT_EQ(ReadSome(pty_.master(), 8), request);

  WriteAll(pty_.master(), {1, 2, 3, 4, 5});
  ASSERT_TRUE(port_.WaitForInput(1000));
  // The wait may end on the first byte; the pause gives the rest time to queue, so that the exact
  // counts below hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::array<std::uint8_t, 8> buffer{};
  // At most the room given; the rest stays queued for the next read.
  EXPECT_EQ(port_.ReadQueued(buffer.data(), 3), 3);
  // Five bytes of room but only two left of the five sent, so the call returns 2 instead of
  // waiting for more. On the empty queue below it returns 0.
  EXPECT_EQ(port_.ReadQueued(buffer.data() + 3, 5), 2);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(port_.ReadQueued(buffer.data(), 8), 0);
}

TEST_F(PosixSerialPortTest, WriteKeepsInputThatArrivedBefore) {
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  WriteAll(pty_.master(), {7, 8, 9});
  ASSERT_TRUE(port_.WaitForInput(1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Bytes request{0x41};
  // A Write that flushed the input queue first would lose 7, 8, 9 and make the read below return
  // 0.
  EXPECT_EQ(port_.Write(request.data(), 1), 1);
  std::array<std::uint8_t, 8> buffer{};
  ASSERT_EQ(port_.ReadQueued(buffer.data(), 8), 3);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{7, 8, 9}));
}

TEST_F(PosixSerialPortTest, OpenDropsInputThatArrivedBefore) {
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  WriteAll(pty_.master(), {7, 8, 9});
  ASSERT_TRUE(port_.WaitForInput(30000));  // the bytes are in before the port opens again
  // Opens without a Close in between; the three bytes known to be queued must not show up as input
  // of the new session.
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(port_.ReadQueued(buffer.data(), 8), 0);
}

TEST_F(PosixSerialPortTest, WaitEndsWhenBytesComeOrTimeRunsOut) {
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  auto start = Clock::now();
  EXPECT_FALSE(port_.WaitForInput(60));
  // The lower bound catches a wait that gives up early; the start is taken before the call, so the
  // measured time covers all of it.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));

  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    WriteAll(pty_.master(), {0x55});
  });
  // The byte may come before or after the wait begins. Either way the wait must end well under its
  // 5000 ms limit, which the 4 second bound tells apart from a timeout.
  start = Clock::now();
  EXPECT_TRUE(port_.WaitForInput(5000));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  // Only non-fatal checks stand between the thread's start and this join: a fatal one would return
  // with the thread still joinable, and its destructor would end the whole program.
  peer.join();
}

TEST_F(PosixSerialPortTest, ClosedPortWaitsTheFullTime) {
  const auto start = Clock::now();
  // Without a descriptor to poll the call must still use up its time, or a caller that waits in a
  // loop would spin.
  EXPECT_FALSE(port_.WaitForInput(50));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
}

TEST_F(PosixSerialPortTest, VanishedPeerFailsCleanlyWithoutSpinning) {
  ASSERT_TRUE(port_.Open(pty_.slave_path()));
  pty_.CloseMaster();
  const Bytes request{1, 2, 3};
  std::array<std::uint8_t, 8> buffer{};
  // With the master closed the slave is hung up: writing and reading both report 0 bytes, so the
  // loss itself has to be learned from LineLost.
  EXPECT_EQ(port_.Write(request.data(), 3), 0);
  EXPECT_EQ(port_.ReadQueued(buffer.data(), 8), 0);
  // A hung-up device reports "ready" at once, forever: the wait says no input, and the port says
  // the line is gone, so that the exchange ends instead of spinning or waiting out its windows.
  EXPECT_FALSE(port_.WaitForInput(80));
  EXPECT_NE(port_.LineLost().code, 0);
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
}

TEST_F(PosixSerialPortTest, OpenCloseCyclesLeaveNoDescriptorBehind) {
  // Taken while both ports are closed, so the count after the loop must match exactly.
  const int before = OpenDescriptorCount();
  ASSERT_GT(before, 0);
  SerialPort second;
  for (int cycle = 0; cycle < 300; ++cycle) {
    ASSERT_TRUE(port_.Open(pty_.slave_path())) << cycle;
    // Cycle 0 has a refused open and a Close, cycle 1 neither, and cycle 3 a refused open with the
    // port left open. Together the cycles cover each way a descriptor could stay behind.
    if (cycle % 3 == 0) {
      EXPECT_FALSE(second.Open(pty_.slave_path())) << cycle;  // a refused open releases too
    }
    if (cycle % 2 == 0) {
      port_.Close();
    }  // otherwise the next Open closes it
  }
  // The last cycle, 299, is odd and leaves the port open, so it is closed before counting.
  port_.Close();
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ListSerialPorts, NamesOnlyDevicesThatExistAndNoComPort) {
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  for (const SerialPortInfo& port : ports) {
    EXPECT_EQ(::access(port.name.c_str(), F_OK), 0) << port.name;
  }
  // Holds on a machine without serial ports too, where the loop above checks nothing.
  EXPECT_TRUE(ComPortNumbers(ports).empty());
}

}  // namespace
}  // namespace tarvel
