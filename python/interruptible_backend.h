// The platform's serial back-end, with its waits cut into short slices between which Python's
// main thread asks whether a signal came (Ctrl-C: PyErr_CheckSignals). When one did, the port
// reports itself lost ("interrupted"), so that the exchange under way ends at once instead of
// running out its windows and tries, and the Python exception (KeyboardInterrupt) is kept for the
// caller to raise once it has closed the port.
//
// Python delivers signals to the main thread only, so only there do the slices take the GIL to
// ask; other threads wait on the system as the plain back-end does, without touching the GIL.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "link/serial_backend.h"

namespace tarvel::python {

class InterruptibleBackend final : public SerialBackend {
 public:
  explicit InterruptibleBackend(std::unique_ptr<SerialBackend> inner);
  ~InterruptibleBackend() override;
  InterruptibleBackend(const InterruptibleBackend&) = delete;
  InterruptibleBackend& operator=(const InterruptibleBackend&) = delete;

  // Called with the GIL held before each operation: whether its waits ask for signals.
  void BeginOperation(bool check_signals);
  // True once a signal's handler raised during the operation (the exception is kept).
  bool Interrupted() const { return pending_.has_value(); }
  // The kept exception, to raise once the port is closed; the interruption ends with it.
  std::optional<pybind11::error_already_set> TakeInterrupt();

  bool Open(const std::string& device) override { return inner_->Open(device); }
  SerialError LastOpenError() const override { return inner_->LastOpenError(); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  int Write(const std::uint8_t* bytes, int count) override;
  int ReadQueued(std::uint8_t* buffer, int room) override {
    return inner_->ReadQueued(buffer, room);
  }
  std::uint32_t GetEventMask() override { return inner_->GetEventMask(); }
  bool WaitForInput(std::uint32_t timeout_ms) override;
  std::uint32_t NowMs() override { return inner_->NowMs(); }
  SerialError LineLost() const override;

 private:
  // Asks Python (taking the GIL) whether a signal came; keeps its exception when one did.
  void CheckSignals();

  std::unique_ptr<SerialBackend> inner_;
  bool check_signals_ = false;
  std::optional<pybind11::error_already_set> pending_;
};

}  // namespace tarvel::python
