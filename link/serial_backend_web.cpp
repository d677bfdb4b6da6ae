// Serial ports in a web browser: the Web Serial API, reached from WebAssembly.
//
// A reader loop on the JavaScript side queues every chunk the port delivers; ReadQueued takes from
// that queue without waiting, and WaitForInput suspends the WebAssembly call (Asyncify) on a
// promise that the next chunk or a timer settles. So a receive window sleeps in the browser's
// event loop, as it sleeps in poll() on POSIX, and the page keeps drawing meanwhile.
#include <emscripten.h>

#include <array>
#include <cstdint>

#include "link/serial_backend.h"
#include "link/serial_backend_web.h"

// clang-format off
EM_ASYNC_JS(int, tarvel_web_serial_open, (int baud_rate, int data_bits, int stop_bits), {
  Module.tarvelSerialError = "";
  Module.tarvelSerialLost = false;
  const port = Module.serialPortChosen;
  if (!port) {
    Module.tarvelSerialError = "NoPortChosen";
    return 0;
  }
  try {
    await port.open({baudRate: baud_rate, dataBits: data_bits, stopBits: stop_bits,
                     parity: "none", flowControl: "none"});
  } catch (e) {
    Module.tarvelSerialError = e.name + ": " + e.message;
    return 0;
  }
  const line = {port: port, chunks: [], queued: 0, wake: null, closing: false, reader: null};
  Module.tarvelLine = line;
  const lost = () => {
    if (!line.closing) {
      Module.tarvelSerialLost = true;
    }
  };
  line.done = (async () => {
    // A framing or overrun error ends one readable stream and the port offers a fresh one; a
    // device that has gone offers none.
    while (port.readable && !line.closing) {
      const reader = port.readable.getReader();
      line.reader = reader;
      try {
        for (;;) {
          const chunk = await reader.read();
          if (chunk.done) {
            lost();
            return;
          }
          if (chunk.value && chunk.value.length > 0) {
            line.chunks.push(chunk.value);
            line.queued += chunk.value.length;
            const wake = line.wake;
            line.wake = null;
            if (wake) wake();
          }
        }
      } catch (e) {
        // The next turn of the loop tells a passing error from a lost device.
      } finally {
        reader.releaseLock();
        line.reader = null;
      }
    }
    lost();
  })();
  return 1;
});

EM_ASYNC_JS(void, tarvel_web_serial_close, (), {
  const line = Module.tarvelLine;
  Module.tarvelLine = null;
  if (!line) return;
  line.closing = true;
  if (line.reader) {
    try { await line.reader.cancel(); } catch (e) {}
  }
  try { await line.done; } catch (e) {}
  try { await line.port.close(); } catch (e) {}
});

EM_ASYNC_JS(int, tarvel_web_serial_write, (const std::uint8_t* bytes, int count), {
  const line = Module.tarvelLine;
  if (!line || !line.port.writable) return 0;
  const data = HEAPU8.slice(bytes, bytes + count);
  let writer = null;
  try {
    writer = line.port.writable.getWriter();
    await writer.write(data);
    return count;
  } catch (e) {
    Module.tarvelSerialLost = true;
    return 0;
  } finally {
    if (writer) writer.releaseLock();
  }
});

EM_JS(int, tarvel_web_serial_read_queued, (std::uint8_t* buffer, int room), {
  const line = Module.tarvelLine;
  if (!line) return 0;
  let taken = 0;
  while (taken < room && line.chunks.length > 0) {
    const chunk = line.chunks[0];
    const part = Math.min(chunk.length, room - taken);
    HEAPU8.set(chunk.subarray(0, part), buffer + taken);
    taken += part;
    if (part === chunk.length) {
      line.chunks.shift();
    } else {
      line.chunks[0] = chunk.subarray(part);
    }
  }
  line.queued -= taken;
  return taken;
});

EM_ASYNC_JS(int, tarvel_web_serial_wait, (int timeout_ms), {
  const line = Module.tarvelLine;
  if (line && line.queued > 0) return 1;
  await new Promise((resolve) => {
    const timer = setTimeout(() => {
      if (line) line.wake = null;
      resolve();
    }, timeout_ms);
    if (line) {
      line.wake = () => {
        clearTimeout(timer);
        resolve();
      };
    }
  });
  return line && line.queued > 0 ? 1 : 0;
});

EM_JS(int, tarvel_web_serial_error, (char* buffer, int room), {
  return stringToUTF8(Module.tarvelSerialError || "", buffer, room);
});

EM_JS(int, tarvel_web_serial_lost, (), {
  return Module.tarvelSerialLost ? 1 : 0;
});
// clang-format on

namespace tarvel {
namespace {

constexpr int kBaudRate = 115'200;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;

class WebSerialBackend final : public SerialBackend {
 public:
  bool Open(const std::string& device) override {
    if (device != kWebSerialChosenPort) {
      return false;
    }
    open_ = tarvel_web_serial_open(kBaudRate, kDataBits, kStopBits) != 0;
    return open_;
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

std::string WebSerialOpenError() {
  std::array<char, 512> text{};
  tarvel_web_serial_error(text.data(), static_cast<int>(text.size()));
  return text.data();
}

bool WebSerialLineLost() {
  return tarvel_web_serial_lost() != 0;
}

}  // namespace tarvel
