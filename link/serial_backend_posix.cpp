// Serial ports on POSIX systems: a device path in raw mode at 115200 bit/s 8N1, used exclusively.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"
#include "link/low_latency.h"
#include "link/raw_line_posix.h"
#include "link/serial_backend.h"

namespace tarvel {
namespace {

// A write that makes no progress for this long has failed (the Windows back-end's write timeout).
constexpr int kWriteStallMs = 2000;

std::uint32_t MonotonicMs() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return 0;
  }
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000U +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000U;
  return static_cast<std::uint32_t>(ms);
}

// The failure with errno's code and text.
SerialError SystemError(int code) {
  return SerialError{code, std::strerror(code)};
}

class PosixSerialBackend final : public SerialBackend {
 public:
  Opened Open(const std::string& device) override {
    lost_ = {};
    // "\\.\COMn" names a Windows port; here it would be a file in the working folder.
    if (device.empty() || std::string_view(device).starts_with("\\\\.\\")) {
      return SerialError{EINVAL, "not a device path (ports here are named like /dev/ttyUSB0)"};
    }
    UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
      return SystemError(errno);
    }
    if (!::isatty(fd.get())) {
      // errno's own text here ("Inappropriate ioctl for device") would puzzle anyone.
      return SerialError{ENOTTY, "not a serial port"};
    }
    // TIOCEXCL does not stop root; the lock does, and both together refuse a second opener.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      return code == EWOULDBLOCK ? SerialError{code, "in use by another program"}
                                 : SystemError(code);
    }
    if (::ioctl(fd.get(), TIOCEXCL) != 0 || !SetRawLine(fd.get()) ||
        ::tcflush(fd.get(), TCIOFLUSH) != 0) {
      return SystemError(errno);
    }
    RequestLowLatency(fd.get());  // a port without the setting works all the same, only slower
    fd_ = std::move(fd);
    return Done{};
  }

  void Close() override {
    if (fd_.valid()) {
      ::tcflush(fd_.get(), TCIOFLUSH);  // the descriptor goes anyway; nothing to do on failure
      // The exclusive flag belongs to the terminal, not to our descriptor: while anyone else
      // holds the line open (a simulator keeps its own end of a pseudo-terminal), it would
      // outlive us and lock every later non-root opener out. A failure leaves nothing to undo.
      ::ioctl(fd_.get(), TIOCNXCL);
      fd_.reset();
    }
  }

  bool IsOpen() const override { return fd_.valid(); }

  int Write(const std::uint8_t* bytes, int count) override {
    if (!fd_.valid()) {
      return 0;
    }
    if (::tcflush(fd_.get(), TCOFLUSH) != 0) {
      return 0;
    }
    int written = 0;
    while (written < count) {
      const ssize_t result =
          ::write(fd_.get(), bytes + written, static_cast<std::size_t>(count - written));
      if (result > 0) {
        written += static_cast<int>(result);
        continue;
      }
      if (result < 0 && errno == EINTR) {
        continue;
      }
      if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd entry{fd_.get(), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, kWriteStallMs);
        if (ready > 0 && (entry.revents & POLLOUT) != 0) {
          continue;
        }
        if (ready < 0 && errno == EINTR) {
          continue;
        }
      }
      if (result < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
        lost_ = SystemError(errno);
      }
      break;  // a vanished device, a stalled line or another error: report what went out
    }
    return written;
  }

  int ReadQueued(std::uint8_t* buffer, int room) override {
    if (!fd_.valid()) {
      return 0;
    }
    int queued = 0;
    if (::ioctl(fd_.get(), FIONREAD, &queued) != 0) {
      NoteLostOn(errno);
      return 0;
    }
    if (queued <= 0) {
      return 0;
    }
    const int wanted = queued < room ? queued : room;
    const ssize_t result = ::read(fd_.get(), buffer, static_cast<std::size_t>(wanted));
    return result > 0 ? static_cast<int>(result) : 0;
  }

  std::uint32_t GetEventMask() override { return fd_.valid() ? kEventRxChar : 0; }

  bool WaitForInput(std::uint32_t timeout_ms) override {
    const std::uint32_t start_ms = MonotonicMs();
    for (;;) {
      const std::uint32_t left_ms = TimeLeftMs(start_ms, timeout_ms);
      if (left_ms == 0) {
        return false;
      }
      if (!fd_.valid()) {
        SleepMs(left_ms);
        return false;
      }
      pollfd entry{fd_.get(), POLLIN, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(left_ms));
      if (ready == 0) {
        return false;
      }
      if (ready < 0 && errno == EINTR) {
        continue;
      }
      int queued = 0;
      if (ready > 0 && ::ioctl(fd_.get(), FIONREAD, &queued) == 0 && queued > 0) {
        return true;
      }
      if (ready > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        // The system says the device has gone: waiting longer cannot bring a reply.
        lost_ = {EIO, "the device has gone (hung up)"};
        return false;
      }
      // Readable or hung up with nothing queued: the device has gone (an unplugged adapter, a
      // closed pseudo-terminal). poll would say so at once, forever, so sit out the time instead.
      SleepMs(TimeLeftMs(start_ms, timeout_ms));
      return false;
    }
  }

  std::uint32_t NowMs() override { return MonotonicMs(); }

  SerialError LineLost() const override { return lost_; }

 private:
  void NoteLostOn(int code) {
    if (code == EIO || code == ENXIO || code == ENODEV || code == EBADF) {
      lost_ = SystemError(code);
    }
  }

  static void SleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  static std::uint32_t TimeLeftMs(std::uint32_t start_ms, std::uint32_t timeout_ms) {
    const std::uint32_t elapsed_ms = MonotonicMs() - start_ms;
    return elapsed_ms >= timeout_ms ? 0 : timeout_ms - elapsed_ms;
  }

  UniqueFd fd_;
  SerialError lost_;
};

}  // namespace

std::unique_ptr<SerialBackend> MakePlatformSerialBackend() {
  return std::make_unique<PosixSerialBackend>();
}

}  // namespace tarvel
