/*
 * Turns calls made from Python into exchanges on the serial port, and their outcomes into results
 * or Python exceptions. Exchanges go through Run, which gives up the GIL, takes the mutex, checks
 * that the port is open and runs the operation. Outcomes are judged after Run returns, because
 * raising needs the GIL back. Run, Close and closed give up the GIL before they wait for the
 * mutex; otherwise a waiting thread could keep the GIL from the thread that holds the port and
 * needs it for progress. WriteConfig and Update fill their result before choosing an ending, so
 * that an exception can carry it.
 */
#include "python/repeater.h"

#include <chrono>
#include <memory>
#include <utility>

#include "cli/change_report.h"
#include "cli/command_context.h"
#include "cli/port_selection.h"
#include "cli/update_image.h"
#include "device/commands.h"
#include "device/version_text.h"
#include "operations/checked_update.h"
#include "operations/config_save.h"
#include "operations/config_write.h"
#include "operations/fault_text.h"
#include "operations/outcome_words.h"
#include "operations/update_text.h"
#include "python/python_types.h"

namespace tarvel::python {
namespace {

// How a Python user looks at what the repeater holds after a write that may not have taken.
constexpr std::string_view kLookAgain = "call config()";

// The device that a port text (as -p takes it) names: that device, or the one port a filter
// matches.
std::string ResolveDevice(const std::string& spec) {
  if (spec.empty()) {
    throw py::value_error("no port given: name a device such as /dev/ttyUSB0 or serial:A5XK3RJT");
  }
  // A plain device name passes through unchecked; whether it exists shows when the constructor
  // opens it.
  if (!cli::IsPortFilter(spec)) {
    return spec;
  }
  // One listing serves both the match check and the selection, so the two cannot disagree about
  // which ports exist.
  const std::vector<SerialPortInfo> ports = ListSerialPorts();
  const std::vector<std::string> specs{spec};
  // A filter that matches nothing is raised as an open failure, with a default SerialError since
  // no open was tried; a refused selection below is a ValueError.
  if (const Outcome<Done, std::string> matched = cli::CheckFiltersMatch(specs, ports); !matched) {
    RaiseOpenFailure(matched.error(), spec, {});
  }
  const Outcome<std::vector<std::string>, std::string> names =
      cli::SelectPorts(specs, ports, false);
  if (!names) {
    throw py::value_error(names.error());
  }
  return names->front();
}

// Reports the transfer to a Python callable in the caller's thread; an exception it raises
// (KeyboardInterrupt among them) stops the update before the next block and is raised after it.
class PythonProgress final : public UpdateProgress {
 public:
  // Keeps references, not copies: the callback and the signal check must outlive this object. In
  // Update they belong to the request and to the repeater.
  PythonProgress(const py::object& callback, const SignalCheck& signals)
      : callback_(callback), signals_(signals) {}

  void SetRange(std::int32_t image_bytes) override {
    // Stored before the first call, so that the callback starts with (0, image_bytes) and not (0,
    // 0).
    image_bytes_ = image_bytes;
    Call(0);
  }
  void SetPosition(std::int32_t acknowledged_bytes) override { Call(acknowledged_bytes); }
  // This is how an exception from the callback ends the transfer: Call stores it and the update
  // sees a stop request here.
  bool StopRequested() override { return error_.has_value() || signals_.Interrupted(); }

  std::optional<py::error_already_set>& error() { return error_; }

 private:
  void Call(std::int32_t acknowledged_bytes) {
    // After the first exception the callback is left alone; another call could replace the
    // exception that has to reach the user.
    if (callback_.is_none() || error_) {
      return;
    }
    // Run gave up the GIL for the update, so it is taken back for the call. Declared outside the
    // try, it is still held while the caught exception is moved and destroyed.
    const py::gil_scoped_acquire gil;
    try {
      callback_(acknowledged_bytes, image_bytes_);
    } catch (py::error_already_set& error) {
      error_.emplace(std::move(error));
    }
  }

  const py::object& callback_;
  const SignalCheck& signals_;
  std::int32_t image_bytes_ = 0;
  std::optional<py::error_already_set> error_;
};

// Keeps the fraction: 1500 ms gives 1.5.
double Seconds(std::chrono::milliseconds duration) {
  return std::chrono::duration<double>(duration).count();
}

UpdateResult ResultOf(const CheckedUpdateResult& checked) {
  UpdateResult result;
  result.written = checked.written();
  result.dry_run = checked.outcome == CheckedUpdateOutcome::kPlanned;
  result.skipped = checked.outcome == CheckedUpdateOutcome::kSkipped;
  result.image_bytes = checked.image_bytes;
  result.crc = checked.crc;
  result.acknowledged_bytes = checked.acknowledged_bytes();
  result.version_before = checked.version_before;
  result.version_after = checked.version_after;
  result.transfer_seconds = Seconds(checked.transfer_time);
  result.total_seconds = Seconds(checked.total_time);
  // A planned outcome must carry version_before, which is dereferenced here.
  result.text = checked.outcome == CheckedUpdateOutcome::kPlanned
                    ? "Dry run: the repeater runs " + VersionNumberText(*checked.version_before) +
                          "; nothing written."
                    : CheckedUpdateText(checked);
  return result;
}

}  // namespace

cli::UpdateWords PythonUpdateWords() {
  // The words are matched to the members of UpdateWords by position, so a change of order there
  // must be made here too.
  return {"force=True", "allow_downgrade=True", "manifest", "trusted_key",
          "image",      "expect_version"};
}

// ResolveDevice runs among the initialisers, so a bad port text throws before the port is touched.
Repeater::Repeater(const std::string& port) : spec_(port), device_(ResolveDevice(port)) {
  // The optional lets the outcome be made inside the block without the GIL and read after it,
  // where raising is allowed.
  std::optional<Opened> opened;
  {
    const py::gil_scoped_release release;
    opened.emplace(port_.Open(device_));
  }
  if (!*opened) {
    const SerialError& error = opened->error();
    RaiseOpenFailure(cli::OpenFailureMessage(device_, error, true), device_, error);
  }
}

Repeater::~Repeater() {
  Close();
}

bool Repeater::closed() {
  // Another thread may hold the port for a long exchange and want the GIL for its progress.
  const py::gil_scoped_release release;
  // Waits for a running exchange, so the answer describes the port after that exchange and not
  // during it.
  const std::lock_guard<std::mutex> lock(mutex_);
  return !port_.IsOpen();
}

void Repeater::Close() {
  const py::gil_scoped_release release;
  const std::lock_guard<std::mutex> lock(mutex_);
  port_.Close();
}

template <typename Operation>
auto Repeater::Run(Operation&& operation) -> decltype(operation()) {
  // Asked before the GIL is released, since InMainThread needs it.
  const bool check_signals = InMainThread();
  // Outlives the block without the GIL, and spares the operation's type a default constructor.
  std::optional<decltype(operation())> result;
  std::optional<py::error_already_set> interrupt;
  bool was_closed = false;
  {
    const py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock, because another thread may have closed the port while this one
    // waited. The error is only noted here and raised once the GIL is back.
    if (!port_.IsOpen()) {
      was_closed = true;
    } else {
      signals_.Begin();
      // Signals reach the main thread alone, so calls from other threads run without a stop check.
      if (check_signals) {
        port_.SetStopCheck([this] { return signals_(); });
      } else {
        port_.SetStopCheck(nullptr);
      }
      result.emplace(operation());
      port_.SetStopCheck(nullptr);
      // An interrupt wins over the operation's outcome: even a finished result is dropped and the
      // port closed, so later calls report a closed port.
      if (signals_.Interrupted()) {
        port_.Close();
        interrupt = signals_.Take();
      }
    }
  }
  if (was_closed) {
    throw py::value_error("the port " + device_ + " is closed");
  }
  if (interrupt) {
    throw std::move(*interrupt);
  }
  // Set whenever this line is reached, as the closed and interrupted cases have thrown above.
  return std::move(*result);
}

FirmwareVersion Repeater::Version() {
  const Outcome<FirmwareVersion> version = Run([this] { return ReadFirmwareVersion(port_); });
  // Run has already raised for a closed port or an interrupt, so what is left to handle here is a
  // fault of the exchange itself.
  if (!version) {
    RaiseFault(version.fault(),
               CommunicationText("no valid reply to the version request", version.fault(), device_),
               device_);
  }
  return *version;
}

StatusCounters Repeater::Counters() {
  const Outcome<StatusCounters> counters = Run([this] { return ReadStatusCounters(port_); });
  if (!counters) {
    RaiseFault(counters.fault(),
               CommunicationText("no valid reply to the status request", counters.fault(), device_),
               device_);
  }
  return *counters;
}

RepeaterConfig Repeater::Config() {
  const Outcome<RepeaterConfig> config = Run([this] { return LoadConfig(port_); });
  if (!config) {
    RaiseFault(
        config.fault(),
        CommunicationText("no valid reply to reading the configuration", config.fault(), device_),
        device_);
  }
  return *config;
}

WriteConfigResult Repeater::WriteConfig(const WriteConfigRequest& request) {
  SaveRequest save;
  // Starts from what the repeater holds, so slots and flags that were not named keep their values.
  // Slot numbers must lie in 1 to kSlotCount: slot 3 goes to slots[2].
  save.wanted = [&request](const RepeaterConfig& held) {
    RepeaterConfig wanted = held;
    for (const SlotAssignment& assignment : request.assignments) {
      wanted.slots[static_cast<std::size_t>(assignment.slot - 1)] = assignment.timing;
    }
    if (request.listen_can0) {
      wanted.listen_can0 = *request.listen_can0 ? 1 : 0;
    }
    if (request.listen_can1) {
      wanted.listen_can1 = *request.listen_can1 ? 1 : 0;
    }
    return wanted;
  };
  save.codes_given = request.codes_given;
  save.dry_run = request.dry_run;
  save.words = cli::CommandLineSlotWords();
  const SaveResult saved = Run([this, &save] { return SaveConfiguration(port_, save); });

  // Filled for every outcome before the switch, because the failures after a write attempt hand it
  // to their exception.
  WriteConfigResult result;
  result.before = saved.held;
  result.planned = saved.plan.config;
  result.after = saved.now();
  result.left_alone = saved.plan.left_alone;
  result.notes = saved.notes;
  result.acknowledged = saved.write.acknowledged;
  result.dry_run = saved.outcome == SaveOutcome::kPlanned;
  result.written = saved.outcome == SaveOutcome::kWritten;
  switch (saved.outcome) {
    // The configuration could not be read, so there is no result worth attaching.
    case SaveOutcome::kReadFailed:
    case SaveOutcome::kStopped:
      RaiseFault(
          saved.fault,
          CommunicationText("no valid reply to reading the configuration", saved.fault, device_),
          device_);
    case SaveOutcome::kPlanned:
      result.text = "Dry run: nothing written.";
      return result;
    case SaveOutcome::kWritten:
    case SaveOutcome::kUnchanged:
      result.text = SavedText(saved, save.words);
      return result;
    case SaveOutcome::kDiffers:
      RaiseVerifyError(WriteFailureText(saved.write, kLookAgain) + " on " + device_, device_,
                       py::cast(result));
    // These two share the raise after the switch. A new outcome that is not a failure must return
    // inside the switch, or it would be raised as a fault.
    case SaveOutcome::kNotWritten:
    case SaveOutcome::kUnknown:
      break;
  }
  RaiseFault(saved.write.fault,
             std::string(kCommunicationFailureText) + ": " +
                 WriteFailureText(saved.write, kLookAgain) + " on " + device_,
             device_, py::cast(result));
}

UpdateResult Repeater::Update(const UpdateRequest& request) {
  const CheckedUpdateOptions options = CheckedOptionsFor(
      request.image.ToWrite(),
      cli::SwitchChoices(request.force, request.dry_run, request.allow_downgrade));
  PythonProgress progress(request.progress, signals_);
  const CheckedUpdateResult checked =
      Run([this, &options, &progress] { return RunCheckedUpdate(port_, options, progress); });
  // Looked at before the outcome, or the stop that the callback's exception caused would be
  // reported as a failed transfer. It is raised even when the update had already finished.
  if (std::optional<py::error_already_set>& raised = progress.error()) {
    py::error_already_set error = std::move(*raised);
    raised.reset();
    // Ctrl-C can surface inside the callback, as Python runs signal handlers there. The port is
    // then closed as Run does; other exceptions leave it open.
    if (error.matches(PyExc_KeyboardInterrupt)) {
      Close();
    }
    throw std::move(error);
  }
  UpdateResult result = ResultOf(checked);
  switch (checked.outcome) {
    case CheckedUpdateOutcome::kImageRefused:
      RaiseImageError(checked.image.error().problem == ImageProblem::kManifest
                          ? ImageErrorKind::kManifest
                          : ImageErrorKind::kImage,
                      cli::RefusalText("the image", checked.image.error(), PythonUpdateWords()));
    case CheckedUpdateOutcome::kSkipped:
      // Replaces the text from ResultOf with one that names the Python arguments, such as
      // force=True.
      result.text = cli::SkippedText(device_, checked, PythonUpdateWords());
      return result;
    case CheckedUpdateOutcome::kDowngradeRefused:
      result.text = cli::DowngradeText(device_, checked, PythonUpdateWords());
      RaiseImageError(ImageErrorKind::kDowngrade, result.text, "", device_, py::cast(result));
    case CheckedUpdateOutcome::kVersionBeforeFailed:
      RaiseFault(checked.fault,
                 CommunicationText("no valid reply to the version request; nothing was sent",
                                   checked.fault, device_),
                 device_);
    case CheckedUpdateOutcome::kTransferFailed:
    case CheckedUpdateOutcome::kStopped: {
      // The advice can be empty; the space before it is added only when there is some.
      const std::string advice = FaultAdvice(checked.fault, device_);
      RaiseFault(checked.fault, result.text + (advice.empty() ? "" : " " + advice), device_,
                 py::cast(result));
    }
    case CheckedUpdateOutcome::kVersionAfterFailed:
      // A missing version reply is an error only when the update does not count as succeeded;
      // otherwise the result is returned.
      if (!checked.succeeded()) {
        RaiseFault(checked.fault, VersionAfterText(checked) + " (" + device_ + ")", device_,
                   py::cast(result));
      }
      return result;
    case CheckedUpdateOutcome::kWrongVersionAfter:
      RaiseVerifyError(VersionAfterText(checked) + " (" + device_ + ")", device_, py::cast(result));
    case CheckedUpdateOutcome::kComplete:
    case CheckedUpdateOutcome::kPlanned:
      break;
    default:
      // Nothing was written and nothing failed (kDeclined: nothing asks here); further checks
      // of an image against a unit end here too, with what they say in result.text.
      break;
  }
  return result;
}

}  // namespace tarvel::python
