// A back-end that passes everything through to another and notes what came back since the last
// request went out, so that a failed command can be told apart: no byte at all, bytes without a
// valid frame, or a valid frame that was the wrong reply. The exchange itself stays the core's;
// this only watches the bytes it writes and reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "link/frame_codec.h"
#include "link/serial_backend.h"

namespace tarvel::web {

struct LineObservation {
  std::int64_t bytes_received = 0;
  // The payload of the last valid frame read, if any came.
  std::optional<std::vector<std::uint8_t>> last_reply;
};

class ObservedBackend final : public SerialBackend {
 public:
  explicit ObservedBackend(std::unique_ptr<SerialBackend> inner) : inner_(std::move(inner)) {}

  // Starts a new observation; every write does too (a new request, or the same one again).
  void Restart();
  const LineObservation& observation() const { return observation_; }

  bool Open(const std::string& device) override { return inner_->Open(device); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  int Write(const std::uint8_t* bytes, int count) override;
  int ReadQueued(std::uint8_t* buffer, int room) override;
  std::uint32_t GetEventMask() override { return inner_->GetEventMask(); }
  bool WaitForInput(std::uint32_t timeout_ms) override { return inner_->WaitForInput(timeout_ms); }
  std::uint32_t NowMs() override { return inner_->NowMs(); }

 private:
  std::unique_ptr<SerialBackend> inner_;
  FrameCollector collector_;
  LineObservation observation_;
};

}  // namespace tarvel::web
