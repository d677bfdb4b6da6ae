// What SerialPort needs of an operating system's serial port. One implementation per platform
// (serial_backend_win32.cpp, serial_backend_posix.cpp) and a scripted one for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/outcome.h"

namespace tarvel {

// The event-mask bit that an open port reports ("a character was received"); the value matches
// the Windows EV_RXCHAR flag so that masks read the same on every platform.
inline constexpr std::uint32_t kEventRxChar = 0x0001;

// Why an open failed, kept as the operating system gave it: its code (errno on POSIX,
// GetLastError on Windows) and its text, or ours where the system's would mislead. The caller
// decides what to show; the window keeps its fixed message, tarvelctl adds the reason.
struct SerialError {
  int code = 0;  // 0: no failure recorded
  std::string message;
  friend bool operator==(const SerialError&, const SerialError&) = default;
};

// An open port, or why the system would not open it.
using Opened = Outcome<Done, SerialError>;

class SerialBackend {
 public:
  virtual ~SerialBackend() = default;

  // Opens and configures the device (115200 bit/s, 8N1, exclusive use, queues purged). Called only
  // on a closed back-end. When any step fails, everything is released and the outcome says why
  // (code 0 where the back-end cannot tell).
  virtual Opened Open(const std::string& device) = 0;
  // Releases everything the back-end holds; does nothing when closed.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Drops pending output, then writes and waits for completion. Returns the bytes written.
  virtual int Write(const std::uint8_t* bytes, int count) = 0;
  // Takes up to room bytes of those already queued; never waits. Bytes beyond room stay queued.
  virtual int ReadQueued(std::uint8_t* buffer, int room) = 0;
  // kEventRxChar for an open port, 0 when closed or when the query fails.
  virtual std::uint32_t GetEventMask() = 0;
  // Blocks until bytes are queued or timeout_ms has passed; true when bytes are queued. Never
  // returns early without a reason, also on a closed or vanished port, so callers need no pause.
  virtual bool WaitForInput(std::uint32_t timeout_ms) = 0;
  // Milliseconds of a monotonic clock that wraps at 2^32.
  virtual std::uint32_t NowMs() = 0;
  // Code non-zero once the operating system has reported the open device gone (unplugged, a
  // pseudo-terminal whose far end closed), with its reason; cleared by the next Open. Waiting on
  // such a port can only run out its time, so an exchange stops at once instead.
  virtual SerialError LineLost() const { return {}; }
};

// The back-end of the platform this program was built for.
std::unique_ptr<SerialBackend> MakePlatformSerialBackend();

}  // namespace tarvel
