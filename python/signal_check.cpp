/*
 * Polls Python for signals under the GIL and keeps the exception a handler raised until Take moves
 * it out or Begin drops it.
 */
#include "python/signal_check.h"

#include <utility>

namespace tarvel::python {

namespace py = pybind11;

bool SignalCheck::operator()() {
  if (pending_) {
    return true;
  }
  const py::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) {
    pending_.emplace();  // takes the exception the handler raised
  }
  return pending_.has_value();
}

std::optional<py::error_already_set> SignalCheck::Take() {
  std::optional<py::error_already_set> taken = std::move(pending_);
  // A moved-from optional still holds a value, so without the reset the check would go on
  // answering true.
  pending_.reset();
  return taken;
}

}  // namespace tarvel::python
