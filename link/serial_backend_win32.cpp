// Serial ports on Windows: a COM port driven with overlapped I/O that every operation waits out.
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <string>
#include <string_view>

#include "base/unique_handle_win32.h"
#include "link/serial_backend.h"

namespace tarvel {
namespace {

constexpr DWORD kQueueBytes = 4096;
constexpr DWORD kTimeoutMs = 2000;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

std::wstring DevicePath(const std::string& device) {
  // "COM12" is opened through the device namespace, which also reaches ports above COM9.
  const std::string path =
      std::string_view(device).starts_with("\\\\") ? device : "\\\\.\\" + device;
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                            static_cast<int>(path.size()), wide.data(), length) != length) {
    return {};
  }
  return wide;
}

// The system's text for a GetLastError code, in UTF-8, without the closing period and line end.
std::string SystemMessage(DWORD code) {
  wchar_t text[512];
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, static_cast<DWORD>(std::size(text)), nullptr);
  std::string message;
  if (length > 0) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                            nullptr, nullptr);
    if (bytes > 0) {
      message.resize(static_cast<std::size_t>(bytes));
      ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes,
                            nullptr, nullptr);
    }
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "system error " + std::to_string(code) : message;
}

SerialError SystemError(DWORD code) {
  std::string message = SystemMessage(code);
  // A COM port is opened without sharing: another program holding it is the usual reason.
  if (code == ERROR_ACCESS_DENIED) {
    message += " (is another program using the port?)";
  }
  return SerialError{static_cast<int>(code), message};
}

UniqueHandle CreateManualResetEvent() {
  return UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

class Win32SerialBackend final : public SerialBackend {
 public:
  ~Win32SerialBackend() override { Close(); }

  Opened Open(const std::string& device) override {
    lost_ = {};
    read_event_ = CreateManualResetEvent();
    if (!read_event_.valid()) {
      return SystemError(::GetLastError());
    }
    write_event_ = CreateManualResetEvent();
    if (!write_event_.valid()) {
      const SerialError error = SystemError(::GetLastError());
      Close();
      return error;
    }
    const std::wstring path = DevicePath(device);
    if (path.empty()) {
      Close();
      return SystemError(ERROR_INVALID_NAME);
    }
    port_ = UniqueHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
    // The code is taken before Close, whose calls would replace it.
    if (!port_.valid() || !Configure()) {
      const SerialError error = SystemError(::GetLastError());
      Close();
      return error;
    }
    return Done{};
  }

  void Close() override {
    // Events first, then the port: the order the port's owners have always released them in.
    write_event_.reset();
    read_event_.reset();
    if (port_.valid()) {
      ::PurgeComm(port_.get(), kPurgeAll);  // the handle is closed whatever this says
      port_.reset();
    }
    has_held_byte_ = false;
  }

  bool IsOpen() const override { return port_.valid(); }

  int Write(const std::uint8_t* bytes, int count) override {
    if (!port_.valid()) {
      return 0;
    }
    // Pending output is dropped; input that arrived before stays queued.
    ::PurgeComm(port_.get(), PURGE_TXABORT | PURGE_TXCLEAR);
    OVERLAPPED record = NewRecord(write_event_);
    DWORD written = 0;
    if (::WriteFile(port_.get(), bytes, static_cast<DWORD>(count), &written, &record)) {
      return static_cast<int>(written);
    }
    return Complete(record, written);
  }

  int ReadQueued(std::uint8_t* buffer, int room) override {
    if (!port_.valid()) {
      return 0;
    }
    int taken = 0;
    if (has_held_byte_) {
      buffer[taken++] = held_byte_;
      has_held_byte_ = false;
    }
    const DWORD queued = QueuedBytes();
    if (queued == 0 || taken == room) {
      return taken;
    }
    const DWORD wanted =
        queued < static_cast<DWORD>(room - taken) ? queued : static_cast<DWORD>(room - taken);
    OVERLAPPED record = NewRecord(read_event_);
    DWORD read = 0;
    if (::ReadFile(port_.get(), buffer + taken, wanted, &read, &record)) {
      return taken + static_cast<int>(read);
    }
    return taken + Complete(record, read);
  }

  std::uint32_t GetEventMask() override {
    DWORD mask = 0;
    if (!port_.valid() || !::GetCommMask(port_.get(), &mask)) {
      return 0;
    }
    return mask;
  }

  // A one-byte read stays pending under the port's read timeouts until a byte comes, so waiting on
  // its event sleeps until input or the deadline. (WaitCommEvent would be the obvious tool, but
  // some drivers, wine's among them, complete it early with an empty mask over and over.)
  bool WaitForInput(std::uint32_t timeout_ms) override {
    const DWORD start_ms = ::timeGetTime();
    if (!port_.valid()) {
      ::Sleep(timeout_ms);
      return false;
    }
    if (has_held_byte_ || QueuedBytes() > 0) {
      return true;
    }
    for (;;) {
      const DWORD elapsed_ms = ::timeGetTime() - start_ms;
      if (elapsed_ms >= timeout_ms) {
        return false;
      }
      const DWORD left_ms = timeout_ms - elapsed_ms;
      OVERLAPPED record = NewRecord(read_event_);
      DWORD read = 0;
      if (::ReadFile(port_.get(), &held_byte_, 1, &read, &record)) {
        if (read == 1) {
          has_held_byte_ = true;
          return true;
        }
        continue;  // the read timed out empty: wait again for the time left
      }
      if (const DWORD code = ::GetLastError(); code != ERROR_IO_PENDING) {
        if (NoteLost(code)) {
          return false;
        }
        // The device is broken: clear its error and sit out the time, never spin.
        ::ClearCommError(port_.get(), nullptr, nullptr);
        ::Sleep(left_ms);
        return false;
      }
      const DWORD waited = ::WaitForSingleObject(read_event_.get(), left_ms);
      if (waited != WAIT_OBJECT_0) {
        ::CancelIoEx(port_.get(), &record);
      }
      // Waits for the cancel to finish too; a byte that completed in the race is kept.
      const BOOL done = ::GetOverlappedResult(port_.get(), &record, &read, TRUE);
      if (done && read == 1) {
        has_held_byte_ = true;
        return true;
      }
      if (waited != WAIT_OBJECT_0) {
        return false;
      }
      if (!done) {
        if (NoteLost(::GetLastError())) {
          return false;
        }
        ::ClearCommError(port_.get(), nullptr, nullptr);
        ::Sleep(TimeLeft(start_ms, timeout_ms));
        return false;
      }
    }
  }

  std::uint32_t NowMs() override { return ::timeGetTime(); }

  SerialError LineLost() const override { return lost_; }

 private:
  // The codes with which drivers report a removed device (an unplugged USB adapter). Not
  // ERROR_OPERATION_ABORTED: an ordinary silent wait can end with it (seen under wine, where every
  // silent receive window then ended the exchange as if the port had gone).
  bool NoteLost(DWORD code) {
    if (code == ERROR_BAD_COMMAND || code == ERROR_DEVICE_REMOVED || code == ERROR_DEV_NOT_EXIST ||
        code == ERROR_GEN_FAILURE) {
      lost_ = SystemError(code);
      return true;
    }
    return false;
  }

  bool Configure() {
    HANDLE port = port_.get();
    if (!::SetCommMask(port, EV_RXCHAR) || !::SetupComm(port, kQueueBytes, kQueueBytes) ||
        !::PurgeComm(port, kPurgeAll)) {
      return false;
    }
    timeouts_ = COMMTIMEOUTS{};
    timeouts_.ReadIntervalTimeout = kTimeoutMs;
    timeouts_.ReadTotalTimeoutMultiplier = kTimeoutMs;
    timeouts_.ReadTotalTimeoutConstant = kTimeoutMs;
    timeouts_.WriteTotalTimeoutMultiplier = kTimeoutMs;
    timeouts_.WriteTotalTimeoutConstant = kTimeoutMs;
    if (!::SetCommTimeouts(port, &timeouts_)) {
      return false;
    }
    control_ = DCB{};
    control_.DCBlength = sizeof(control_);
    if (!::GetCommState(port, &control_)) {
      return false;
    }
    control_.BaudRate = CBR_115200;
    control_.ByteSize = 8;
    control_.Parity = NOPARITY;
    control_.StopBits = ONESTOPBIT;
    return ::SetCommState(port, &control_) != FALSE;
  }

  static OVERLAPPED NewRecord(const UniqueHandle& event) {
    OVERLAPPED record{};
    record.hEvent = event.get();
    return record;
  }

  static DWORD TimeLeft(DWORD start_ms, DWORD timeout_ms) {
    const DWORD elapsed_ms = ::timeGetTime() - start_ms;
    return elapsed_ms >= timeout_ms ? 0 : timeout_ms - elapsed_ms;
  }

  DWORD QueuedBytes() {
    COMSTAT status{};
    DWORD errors = 0;
    if (!::ClearCommError(port_.get(), &errors, &status)) {
      return 0;
    }
    return status.cbInQue;
  }

  // The rest of a WriteFile or ReadFile that did not complete at once.
  int Complete(OVERLAPPED& record, DWORD& transferred) {
    if (::GetLastError() == ERROR_IO_PENDING &&
        ::GetOverlappedResult(port_.get(), &record, &transferred, TRUE)) {
      return static_cast<int>(transferred);
    }
    DWORD errors = 0;
    ::ClearCommError(port_.get(), &errors, nullptr);
    return static_cast<int>(transferred);
  }

  UniqueHandle port_;
  UniqueHandle write_event_;
  UniqueHandle read_event_;
  COMMTIMEOUTS timeouts_{};
  DCB control_{};
  SerialError lost_;
  std::uint8_t held_byte_ = 0;
  bool has_held_byte_ = false;
};

}  // namespace

std::unique_ptr<SerialBackend> MakePlatformSerialBackend() {
  return std::make_unique<Win32SerialBackend>();
}

}  // namespace tarvel
