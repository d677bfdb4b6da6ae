/*
 * Runs the tarvelctl commands that talk to the repeater and turns each result into output and an
 * exit status. OpenPort prepares the port that the Run functions then use; they print their report
 * to the context's out stream and return the status. Failures go through Fail, except that an
 * update which breaks off prints its own report. Both configuration changes share one path: read,
 * change, write, read back and compare.
 */
#include "cli/device_commands.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <istream>
#include <ostream>

#include "cli/exit_status.h"
#include "cli/progress_display.h"
#include "cli/report.h"
#include "device/commands.h"
#include "device/crc16.h"
#include "device/display_text.h"
#include "link/serial_port.h"

namespace tarvel::cli {

// An empty result means the port is open; a value is the exit status to return, its message
// already printed.
std::optional<int> OpenPort(const CommandContext& context, SerialPort& port) {
  if (context.port.empty()) {
    return Fail(context, kExitUsageError, "no port given: use -p PORT or set TARVEL_PORT");
  }
  if (port.Open(context.port) != 1) {
    return Fail(context, kExitPortOpenFailure,
                std::string(kPortOpenFailureText) + ": " + context.port);
  }
  return std::nullopt;
}

namespace {

int CommunicationFailure(const CommandContext& context, std::string_view what) {
  return Fail(
      context, kExitCommunicationFailure,
      std::string(kCommunicationFailureText) + ": " + std::string(what) + " on " + context.port);
}

// Writes the configuration and reads it back; prints what the repeater holds afterwards.
int WriteAndVerify(const CommandContext& context, SerialPort& port, const RepeaterConfig& wanted) {
  if (!WriteConfig(port, wanted)) {
    return CommunicationFailure(context, "the repeater did not acknowledge the configuration");
  }
  RepeaterConfig stored;
  // A failure from here on comes after an acknowledged write, so the repeater may already hold the
  // new configuration although the command reports an error.
  if (!LoadConfig(port, stored)) {
    return CommunicationFailure(context, "no valid reply reading the configuration back");
  }
  if (!SameWireContent(stored, wanted)) {
    // The text goes to err, and JSON mode leaves it out because Fail puts the error document on
    // out.
    if (!context.json) {
      context.err << "Read back:\n" << ConfigReport(stored, false);
    }
    return Fail(context, kExitCommunicationFailure,
                "the configuration read back differs from the one written");
  }
  context.out << ConfigReport(stored, context.json);
  return kExitSuccess;
}

// The change is computed from what the repeater holds now; when that cannot be read, nothing is
// written.
int ChangeConfig(const CommandContext& context, SerialPort& port,
                 const std::function<RepeaterConfig(const RepeaterConfig&)>& change) {
  RepeaterConfig current;
  if (!LoadConfig(port, current)) {
    return CommunicationFailure(context, "no valid reply to reading the configuration");
  }
  return WriteAndVerify(context, port, change(current));
}

bool IsYes(std::string answer) {
  // The parameter is unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char can hold.
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Only trailing space is dropped, such as the carriage return in "Yes\r"; an answer with a
  // leading space counts as no.
  while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) {
    answer.pop_back();
  }
  return answer == "y" || answer == "yes";
}

}  // namespace

// Hands exit_status back unchanged, so that a caller can report and return in one statement.
int Fail(const CommandContext& context, int exit_status, std::string_view message) {
  context.err << "tarvelctl: " << message << '\n' << std::flush;
  if (context.json) {
    context.out << ErrorReportJson(message, exit_status) << std::flush;
  }
  return exit_status;
}

int RunVersion(const CommandContext& context, SerialPort& port) {
  FirmwareVersion version;
  if (!ReadFirmwareVersion(port, version)) {
    return CommunicationFailure(context, "no valid reply to the version request");
  }
  context.out << VersionReport(version, context.json);
  return kExitSuccess;
}

int RunStatus(const CommandContext& context, SerialPort& port) {
  StatusCounters counters;
  if (!ReadStatusCounters(port, counters)) {
    return CommunicationFailure(context, "no valid reply to the status request");
  }
  context.out << CountersReport(counters, context.json);
  return kExitSuccess;
}

int RunConfigShow(const CommandContext& context, SerialPort& port) {
  RepeaterConfig config;
  if (!LoadConfig(port, config)) {
    return CommunicationFailure(context, "no valid reply to reading the configuration");
  }
  context.out << ConfigReport(config, context.json);
  return kExitSuccess;
}

int RunConfigSet(const CommandContext& context, SerialPort& port,
                 std::span<const SlotAssignment> assignments, std::optional<ListenMode> listen) {
  return ChangeConfig(context, port, [&](const RepeaterConfig& current) {
    return ApplyChanges(current, assignments, listen);
  });
}

int RunConfigDefault(const CommandContext& context, SerialPort& port) {
  // The current configuration is ignored but still read first, so a failed read stops this command
  // too before it writes.
  return ChangeConfig(context, port, [](const RepeaterConfig&) { return DefaultConfig(); });
}

int RunUpdate(const CommandContext& context, SerialPort& port, const UpdateRequest& request,
              std::istream& in) {
  if (!request.confirmed) {
    // The prompt goes to err, so that out carries nothing but the report.
    context.err << kConfirmUpdateText << " (" << request.image.size() << " bytes to "
                << context.port << ") [y/N] " << std::flush;
    std::string answer;
    // At the end of input the answer stays empty, which counts as no.
    std::getline(in, answer);
    if (!IsYes(answer)) {
      return Fail(context, kExitUsageError, "update not confirmed; nothing was sent");
    }
  }

  // The display also gathers figures: the acknowledged bytes and the elapsed time are taken from
  // it after the transfer.
  ProgressDisplay progress(context.err, request.progress_on_terminal);
  UpdateSummary summary;
  summary.outcome = RunFirmwareUpdate(port, request.image, progress);
  progress.Finish();
  // An image that gets as far as the report has at most 16 MiB, 16,777,216 bytes, which fits in 32
  // bits.
  summary.image_bytes = static_cast<std::int32_t>(request.image.size());
  summary.crc = Crc16(request.image);
  summary.acknowledged_bytes = progress.acknowledged_bytes();
  summary.seconds = progress.elapsed_seconds();

  // Checked before the report is printed, so that a rejected image yields only the error document
  // in JSON mode.
  if (summary.outcome == UpdateOutcome::kImageRejected) {
    return Fail(context, kExitUsageError, "the image must hold 1 byte to 16 MiB");
  }
  context.out << UpdateReport(summary, context.json) << std::flush;
  // Fail is not used here, since in JSON mode it would put a second document on out.
  if (summary.outcome != UpdateOutcome::kComplete) {
    // The JSON document above already tells scripts the outcome; the line explains it to people.
    context.err << "tarvelctl: " << UpdateFailureLine(summary) << '\n' << std::flush;
    return kExitCommunicationFailure;
  }
  return kExitSuccess;
}

}  // namespace tarvel::cli
