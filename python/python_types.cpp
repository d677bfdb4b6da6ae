/*
 * Converts core values to the tarvel package's Python objects and back, and turns core failures
 * into its exceptions. LoadPythonTypes must run first: it fills g_types, whose handles are null
 * until then, and module.cpp calls it before binding anything. The ToPython overloads call the
 * classes kept there, and CountersFromPython is the checked way back. The functions that raise
 * look up their class by name in tarvel.errors, build an instance with its details as attributes'
 * keyword arguments, and throw it through Raise. Apart from InMainThread and CommunicationText,
 * the functions here work on Python objects and need the GIL.
 */
#include "python/python_types.h"

#include <array>
#include <cstdint>

#include "operations/fault_text.h"
#include "operations/outcome_words.h"

namespace tarvel::python {
namespace {

using namespace pybind11::literals;

// Held for the life of the process: the module cannot be unloaded, and a Python object released
// after the interpreter ended would crash it.
struct PythonTypes {
  py::handle errors;
  py::handle version;
  py::handle counters;
  py::handle port_info;
  // Known before any call: a static initialised by the first call would run Python code, which
  // may hand the GIL to a second thread that then waits on the static's guard with the GIL held.
  unsigned long main_thread = 0;  // NOLINT(google-runtime-int): Python's own type
};
PythonTypes g_types;

// Gives up the reference without dropping its count, so the object stays alive; a py::handle
// releases nothing when it is destroyed.
py::handle Keep(py::object object) {
  return object.release();
}

// Sets the Python error first, because error_already_set takes over whatever error is current when
// it is constructed. pybind11 restores it when the C++ exception reaches the binding.
[[noreturn]] void Raise(const py::object& error_class, const py::object& error) {
  PyErr_SetObject(error_class.ptr(), error.ptr());
  throw py::error_already_set();
}

// Looks the class up at each raise, so a name that tarvel.errors lacks shows up only then, as an
// AttributeError.
py::object ErrorClass(const char* name) {
  return g_types.errors.attr(name);
}

}  // namespace

void LoadPythonTypes() {
  g_types.errors = Keep(py::module_::import("tarvel.errors"));
  const py::module_ types = py::module_::import("tarvel._types");
  g_types.version = Keep(types.attr("Version"));
  g_types.counters = Keep(types.attr("Counters"));
  g_types.port_info = Keep(types.attr("PortInfo"));
  g_types.main_thread = py::module_::import("threading")
                            .attr("main_thread")()
                            .attr("ident")
                            .cast<unsigned long>();  // NOLINT(google-runtime-int)
}

// Compares two numbers and touches no Python object, so it can be called without the GIL.
bool InMainThread() {
  return PyThread_get_thread_ident() == g_types.main_thread;
}

py::object ToPython(const FirmwareVersion& version) {
  return g_types.version(version.major, version.minor);
}

py::object ToPython(const StatusCounters& counters) {
  py::tuple values(kCounterCount);
  for (int k = 0; k < kCounterCount; ++k) {
    // Counters are stored as signed 32-bit words; going through uint32_t shows a stored -1 as
    // 4294967295.
    values[static_cast<std::size_t>(k)] = py::int_(static_cast<std::uint32_t>(counters.at(k)));
  }
  return g_types.counters(*values);
}

py::object ToPython(const SerialPortInfo& port) {
  const PortIdentity& id = port.identity;
  return g_types.port_info(port.name, port.description, id.by_id, id.vendor_id, id.product_id,
                           id.serial_number, id.manufacturer, id.product, id.driver);
}

// Accepts a Counters or another sequence of the right length, with the values of CAN0 first and
// those of CAN1 after them.
StatusCounters CountersFromPython(const py::handle& counters) {
  // The borrow checks no type: an object without a length fails in py::len below.
  const py::sequence values = py::reinterpret_borrow<py::sequence>(counters);
  if (py::len(values) != kCounterCount) {
    throw py::value_error("counters are " + std::to_string(kCounterCount) + " values, not " +
                          std::to_string(py::len(values)));
  }
  StatusCounters result;
  for (int k = 0; k < kCounterCount; ++k) {
    // long long holds the whole unsigned 32-bit range and negative values too, so the check below
    // can name the offending number. A value that is no integer, or too large even for long long,
    // fails in the cast itself.
    const auto value = values[static_cast<std::size_t>(k)].cast<long long>();
    if (value < 0 || value > 0xFFFF'FFFFLL) {
      throw py::value_error("counter " + std::to_string(value) +
                            " is outside 0 to 4294967295 (unsigned 32-bit)");
    }
    // Keeps the 32 bits and changes only their reading: 4294967295 is stored as -1, and ToPython
    // turns it back.
    const auto word = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (k < kCountersPerChannel) {
      result.can0[static_cast<std::size_t>(k)] = word;
    } else {
      // The index restarts for the second channel, so k equal to kCountersPerChannel lands in
      // can1[0].
      result.can1[static_cast<std::size_t>(k - kCountersPerChannel)] = word;
    }
  }
  return result;
}

std::string CommunicationText(std::string_view what, const LinkFault& fault,
                              std::string_view port) {
  const std::string advice = FaultAdvice(fault, port);
  // The advice follows as a sentence of its own, and an empty one adds neither the full stop nor a
  // trailing space.
  return std::string(kCommunicationFailureText) + ": " + std::string(what) + " (" +
         FaultText(fault) + ") on " + std::string(port) +
         (advice.empty() ? std::string() : ". " + advice);
}

void RaiseFault(const LinkFault& fault, const std::string& message, const std::string& port,
                const py::object& result) {
  // Each case but kLineLost throws, so none falls into the next. The keyword arguments differ by
  // class: GarbledError also takes the bytes, WrongReplyError the code.
  switch (fault.failure) {
    case Failure::kNoReply: {
      const py::object error_class = ErrorClass("NoReplyError");
      Raise(error_class, error_class(message, "port"_a = port, "result"_a = result));
    }
    case Failure::kGarbled: {
      const py::object error_class = ErrorClass("GarbledError");
      Raise(error_class,
            error_class(message, "port"_a = port, "result"_a = result, "bytes"_a = fault.bytes));
    }
    case Failure::kRefused: {
      const py::object error_class = ErrorClass("RefusedError");
      Raise(error_class, error_class(message, "port"_a = port, "result"_a = result));
    }
    case Failure::kWrongReply: {
      const py::object error_class = ErrorClass("WrongReplyError");
      Raise(error_class,
            error_class(message, "port"_a = port, "result"_a = result, "code"_a = fault.code));
    }
    case Failure::kStopped:
      // Only a signal stops an exchange, and its own exception is raised instead of this one.
      PyErr_SetString(PyExc_KeyboardInterrupt, message.c_str());
      throw py::error_already_set();
    case Failure::kLineLost:
      // Leaves the switch for the LineLostError below, which carries the system's reason and error
      // number.
      break;
  }
  const py::object error_class = ErrorClass("LineLostError");
  Raise(error_class, error_class(message, "port"_a = port, "result"_a = result,
                                 "reason"_a = fault.reason, "errno"_a = fault.code));
}

void RaiseOpenFailure(const std::string& message, const std::string& port,
                      const SerialError& error) {
  // There is no result argument here, unlike in the other raising functions, since the port never
  // opened and no operation ran.
  const py::object error_class = ErrorClass("PortOpenError");
  Raise(error_class,
        error_class(message, "port"_a = port, "reason"_a = error.message, "errno"_a = error.code));
}

void RaiseImageError(ImageErrorKind kind, const std::string& message, const std::string& looks_like,
                     const std::string& port, const py::object& result) {
  // The default serves kImage; the other kinds replace the name, and all of them share the same
  // arguments below.
  const char* name = "ImageError";
  switch (kind) {
    case ImageErrorKind::kImage:
      break;
    case ImageErrorKind::kManifest:
      name = "ManifestError";
      break;
    case ImageErrorKind::kSignature:
      name = "SignatureError";
      break;
    case ImageErrorKind::kDowngrade:
      name = "DowngradeError";
      break;
  }
  const py::object error_class = ErrorClass(name);
  // An empty port becomes None, so Python code can tell that no port was involved. The explicit
  // py::object gives both branches of the conditional a common type.
  const py::object port_object = port.empty() ? py::object(py::none()) : py::str(port);
  Raise(error_class, error_class(message, "port"_a = port_object, "result"_a = result,
                                 "looks_like"_a = looks_like));
}

void RaiseVerifyError(const std::string& message, const std::string& port,
                      const py::object& result) {
  const py::object error_class = ErrorClass("VerifyError");
  Raise(error_class, error_class(message, "port"_a = port, "result"_a = result));
}

}  // namespace tarvel::python
