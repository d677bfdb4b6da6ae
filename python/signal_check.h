// Ctrl-C during an exchange. Python's own signal handler only notes a signal; the program sees it
// when something calls PyErr_CheckSignals, and Python delivers signals to its main thread only.
// An exchange of the main thread makes this its port's stop check, which Transact asks every few
// milliseconds while it waits: it takes the GIL, asks Python, and when the handler raised
// (KeyboardInterrupt) keeps the exception and stops the exchange (kStopped), for the caller to
// raise once it has closed the port. Other threads' exchanges have no stop check and never take
// the GIL while they wait.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

namespace tarvel::python {

class SignalCheck {
 public:
  // Before an operation of the main thread: forgets an earlier interruption.
  void Begin() { pending_.reset(); }
  // The stop check: true once a signal's handler raised (the exception is kept).
  bool operator()();
  bool Interrupted() const { return pending_.has_value(); }
  // The kept exception, to raise once the port is closed; the interruption ends with it.
  std::optional<pybind11::error_already_set> Take();

 private:
  std::optional<pybind11::error_already_set> pending_;
};

}  // namespace tarvel::python
