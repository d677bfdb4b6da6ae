// Serial ports in a web browser: the Web Serial API (serial_backend_web.js), reached from
// WebAssembly. ReadQueued takes what the script's reader has queued; WaitForInput suspends until
// more comes or the time is up.
#include <emscripten.h>

#include <array>
#include <cstdint>

#include "link/serial_backend.h"
#include "link/serial_backend_web.h"

// Defined in serial_backend_web.js; open, close, write and wait suspend through Asyncify. Open
// returns 0 or a WebSerialOpenCode, with the browser's words for tarvel_web_serial_error.
extern "C" {
int tarvel_web_serial_open(int baud_rate, int data_bits, int stop_bits);
void tarvel_web_serial_close();
int tarvel_web_serial_write(const std::uint8_t* bytes, int count);
int tarvel_web_serial_read_queued(std::uint8_t* buffer, int room);
int tarvel_web_serial_wait(int timeout_ms);
int tarvel_web_serial_error(char* buffer, int room);
int tarvel_web_serial_lost();
}

namespace tarvel {
namespace {

constexpr int kBaudRate = 115'200;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;

class WebSerialBackend final : public SerialBackend {
 public:
  Opened Open(const std::string& device) override {
    if (device != kWebSerialChosenPort) {
      return SerialError{kWebSerialNoPortChosen, "not the port the page's chooser returned"};
    }
    const int code = tarvel_web_serial_open(kBaudRate, kDataBits, kStopBits);
    open_ = code == 0;
    if (!open_) {
      std::array<char, 512> text{};
      tarvel_web_serial_error(text.data(), static_cast<int>(text.size()));
      return SerialError{code, text.data()};
    }
    return Done{};
  }

  void Close() override {
    if (open_) {
      tarvel_web_serial_close();
      open_ = false;
    }
  }

  bool IsOpen() const override { return open_; }

  // A browser hands written bytes straight to the device: there is no pending output to drop.
  int Write(const std::uint8_t* bytes, int count) override {
    return open_ ? tarvel_web_serial_write(bytes, count) : 0;
  }

  int ReadQueued(std::uint8_t* buffer, int room) override {
    return open_ ? tarvel_web_serial_read_queued(buffer, room) : 0;
  }

  std::uint32_t GetEventMask() override { return open_ ? kEventRxChar : 0; }

  bool WaitForInput(std::uint32_t timeout_ms) override {
    // On a closed port the wait is a plain timer: the caller's window still takes its time.
    return tarvel_web_serial_wait(static_cast<int>(timeout_ms)) != 0 && open_;
  }

  std::uint32_t NowMs() override {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
  }

  SerialError LineLost() const override {
    return open_ && tarvel_web_serial_lost() != 0 ? SerialError{1, "the browser closed the port"}
                                                  : SerialError{};
  }

 private:
  bool open_ = false;
};

}  // namespace

std::unique_ptr<SerialBackend> MakePlatformSerialBackend() {
  return std::make_unique<WebSerialBackend>();
}

}  // namespace tarvel
