// One serial port to the repeater. A concrete class with no virtual operations of its own: the
// platform (or a test) supplies the back-end that does the work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "link/link_observer.h"
#include "link/serial_backend.h"

namespace tarvel {

class SerialPort {
 public:
  // A closed port on this platform's back-end.
  SerialPort();
  // A closed port on the given back-end (tests pass a scripted one).
  explicit SerialPort(std::unique_ptr<SerialBackend> backend);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  SerialPort(SerialPort&&) = delete;
  SerialPort& operator=(SerialPort&&) = delete;

  // Opens COM port number n as "\\.\COMn". The outcome is ok when the port is open and
  // configured; otherwise it holds the system's reason (code 0 when the back-end cannot tell) and
  // the port is closed. An open port is closed first. On POSIX there are no numbered COM ports,
  // so this fails there; use the device-path form.
  Opened Open(int n);
  // Opens a device by name: "COM12" on Windows, a device path such as /dev/ttyUSB0 on POSIX.
  // Same outcome and closing rules as Open(int).
  Opened Open(const std::string& device);
  void Close();
  bool IsOpen() const;
  // Drops output still pending, writes, waits. Returns the bytes written (0 when closed or failed).
  int Write(const std::uint8_t* bytes, int count);
  // Takes up to room bytes of the input queue without waiting; the rest stays queued.
  int ReadQueued(std::uint8_t* buffer, int room);
  // kEventRxChar while open, 0 when closed.
  std::uint32_t GetEventMask();
  // Waits until bytes are queued or timeout_ms has passed (the full time on a closed port).
  bool WaitForInput(std::uint32_t timeout_ms);
  // The millisecond clock that receive windows are timed with.
  std::uint32_t NowMs();
  // Code non-zero once the system has reported the open device gone, with its reason.
  SerialError LineLost() const;

  // Who watches the exchanges on this port (not owned; nullptr: nobody). It must outlive its
  // attachment.
  void SetObserver(LinkObserver* observer) { observer_ = observer; }
  LinkObserver* observer() const { return observer_; }

  // Asked while an exchange waits for its reply (nothing: never stopped): true ends the exchange
  // within a few milliseconds, as kStopped. tarvelctl puts Ctrl-C here.
  void SetStopCheck(std::function<bool()> stop) { stop_ = std::move(stop); }
  bool StopRequested() const { return stop_ && stop_(); }
  bool HasStopCheck() const { return static_cast<bool>(stop_); }

  // Replies that earlier requests may still bring. An exchange that was answered only after it
  // resent its request, or never, leaves sends unanswered; a repeater that answers late answers
  // every one of them, and such a reply carries the same code as the next request of its kind
  // would. The exchange lets them in and drops them before it sends (see Transact). An open or a
  // close forgets them.
  struct LateReplies {
    int count = 0;               // replies that may still come
    std::uint32_t until_ms = 0;  // on NowMs()'s clock: later ones are not waited for
  };
  LateReplies& late_replies() { return late_replies_; }

 private:
  std::unique_ptr<SerialBackend> backend_;
  LinkObserver* observer_ = nullptr;
  std::function<bool()> stop_;
  LateReplies late_replies_;
};

// The Windows device path of COM port n: "\\.\COMn".
std::string ComPortDevicePath(int n);

}  // namespace tarvel
