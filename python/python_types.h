// What the C++ side of the module shares: the classes written in Python (tarvel.errors and the
// named tuples of tarvel._types), looked up once when the module loads, the conversions to them,
// and the raising of tarvel's exceptions with tarvelctl's words.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "device/status_counters.h"
#include "link/outcome.h"
#include "link/serial_backend.h"
#include "ports/port_discovery.h"

namespace tarvel::python {

namespace py = pybind11;

// Looks the Python classes up, and which thread is Python's main thread; called once from the
// module's initialisation.
void LoadPythonTypes();

// Whether the calling thread (holding the GIL) is Python's main thread, the one signals reach.
bool InMainThread();

// tarvel.Version(major, minor), tarvel.Counters(...) unsigned, tarvel.PortInfo(...).
py::object ToPython(const FirmwareVersion& version);
py::object ToPython(const StatusCounters& counters);
py::object ToPython(const SerialPortInfo& port);
// A tarvel.Counters (or any sequence of twelve integers 0..2^32-1) as the repeater holds them.
StatusCounters CountersFromPython(const py::handle& counters);

// "Communication failure: <what> (<why>) on PORT. <what to look at>", as tarvelctl says it.
std::string CommunicationText(std::string_view what, const LinkFault& fault, std::string_view port);

// Raises the tarvel.CommunicationError subclass of the fault (NoReplyError, GarbledError, ...)
// with the message and the fault's details; `result` becomes its .result.
[[noreturn]] void RaiseFault(const LinkFault& fault, const std::string& message,
                             const std::string& port, const py::object& result = py::none());
// tarvel.PortOpenError with the system's reason.
[[noreturn]] void RaiseOpenFailure(const std::string& message, const std::string& port,
                                   const SerialError& error);
// The classes of an image that is not written, each a tarvel.ImageError (and a ValueError).
enum class ImageErrorKind {
  kImage,      // ImageError: unreadable, empty, too large, or another kind of file
  kManifest,   // ManifestError: no manifest, or not the image the manifest describes
  kSignature,  // SignatureError: no key or signature, or a signature that is not good
  kDowngrade,  // DowngradeError: older than the version the repeater runs
};
// Raises the class of `kind`; looks_like for kImage, port and result for kDowngrade.
[[noreturn]] void RaiseImageError(ImageErrorKind kind, const std::string& message,
                                  const std::string& looks_like = "", const std::string& port = "",
                                  const py::object& result = py::none());
// tarvel.VerifyError.
[[noreturn]] void RaiseVerifyError(const std::string& message, const std::string& port,
                                   const py::object& result);

}  // namespace tarvel::python
