/*
 * Forwards serial calls to the wrapped back-end while letting a Python signal end an operation
 * early. BeginOperation clears the state, WaitForInput polls for signals between slices, and
 * CheckSignals stores a raised exception in pending_. While pending_ is set, writes send nothing,
 * sliced waits end and LineLost reports EINTR, until TakeInterrupt hands the exception over.
 */
#include "python/interruptible_backend.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tarvel::python {
namespace {

namespace py = pybind11;

// The longest a wait goes without asking for signals: well inside one 200 ms receive window.
constexpr std::uint32_t kSignalSliceMs = 20;

}  // namespace

InterruptibleBackend::InterruptibleBackend(std::unique_ptr<SerialBackend> inner)
    : inner_(std::move(inner)) {}

InterruptibleBackend::~InterruptibleBackend() = default;

void InterruptibleBackend::BeginOperation(bool check_signals) {
  check_signals_ = check_signals;
  pending_.reset();
}

std::optional<py::error_already_set> InterruptibleBackend::TakeInterrupt() {
  std::optional<py::error_already_set> taken = std::move(pending_);
  // A moved-from optional still holds a value, so without the reset Interrupted() would stay true.
  pending_.reset();
  return taken;
}

int InterruptibleBackend::Write(const std::uint8_t* bytes, int count) {
  if (pending_) {
    return 0;
  }
  return inner_->Write(bytes, count);
}

bool InterruptibleBackend::WaitForInput(std::uint32_t timeout_ms) {
  if (!check_signals_) {
    return inner_->WaitForInput(timeout_ms);
  }
  const std::uint32_t start = inner_->NowMs();
  for (;;) {
    if (pending_) {
      return false;
    }
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    const std::uint32_t elapsed = inner_->NowMs() - start;
    if (elapsed >= timeout_ms) {
      return false;
    }
    // A 50 ms timeout is waited as about 20, 20 and 10 ms, so the last slice doesn't overrun it.
    if (inner_->WaitForInput(std::min(kSignalSliceMs, timeout_ms - elapsed))) {
      return true;
    }
    CheckSignals();
  }
}

SerialError InterruptibleBackend::LineLost() const {
  if (pending_) {
    return {EINTR, "interrupted"};
  }
  return inner_->LineLost();
}

void InterruptibleBackend::CheckSignals() {
  // PyErr_CheckSignals may run Python handlers, so it needs the GIL; the slices themselves wait
  // without taking it.
  const py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) {
    pending_.emplace();  // takes the exception the handler raised
  }
}

}  // namespace tarvel::python
