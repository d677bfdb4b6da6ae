// A repeater scripted per request for the device tests: it decodes each request frame the port
// writes, records its payload, and answers with what the test's responder returns (nothing: the
// repeater stays silent for that send).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fake_serial_line.h"
#include "link/frame_codec.h"
#include "link/serial_port.h"

namespace tarvel::testing {

using Payload = std::vector<std::uint8_t>;
using Responder = std::function<std::optional<Payload>(const Payload& request)>;

class ScriptedRepeater {
 public:
  explicit ScriptedRepeater(Responder responder)
      : line_(std::make_shared<FakeSerialLine>()), port_(MakeFakeSerialBackend(line_)) {
    line_->OnWrite([this, responder = std::move(responder)](FakeSerialLine& line,
                                                            std::span<const std::uint8_t> written) {
      for (const std::uint8_t byte : written) {
        if (!collector_.Push(byte)) {
          continue;
        }
        const Payload request(collector_.payload().begin(), collector_.payload().end());
        requests_.push_back(request);
        if (const std::optional<Payload> reply = responder(request)) {
          line.DeliverAfter(kReplyDelayMs, EncodeFrame(*reply));
        }
      }
    });
    port_.Open("/dev/fake");
  }

  SerialPort& port() { return port_; }
  // Every request payload received, one entry per send (retries included).
  const std::vector<Payload>& requests() const { return requests_; }

 private:
  static constexpr std::uint32_t kReplyDelayMs = 3;

  std::shared_ptr<FakeSerialLine> line_;
  SerialPort port_;
  FrameCollector collector_;
  std::vector<Payload> requests_;
};

// The request codes in the order they went out, a request sent again (a retry) once.
inline std::vector<int> RequestCodes(const std::vector<Payload>& requests) {
  std::vector<int> codes;
  for (const Payload& request : requests) {
    if (codes.empty() || codes.back() != request[0]) {
      codes.push_back(request[0]);
    }
  }
  return codes;
}

// Answers every request with one fixed payload.
inline Responder AlwaysReply(Payload reply) {
  return [reply = std::move(reply)](const Payload&) { return std::optional<Payload>(reply); };
}
inline Responder Silent() {
  return [](const Payload&) { return std::optional<Payload>(); };
}

}  // namespace tarvel::testing
