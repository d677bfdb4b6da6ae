/*
 * Turns the global options into a command's context and gives failures one shape: a line on err, a
 * JSON document on out when asked for, and an exit status. Fail does the printing, and the other
 * failure functions build their message and go through it. OpenPort and CheckInterrupted wrap the
 * status in Reported, which tells the caller to return it without printing again.
 */
#include "cli/command_context.h"

#include "operations/fault_text.h"

#include <cerrno>
#include <ostream>

#include "cli/interrupt.h"
#include "cli/report.h"
#include "link/serial_port.h"
#include "operations/outcome_words.h"

namespace tarvel::cli {
namespace {

#ifdef __linux__
constexpr bool kPermissionHint = true;
#else
constexpr bool kPermissionHint = false;
#endif

}  // namespace

CommandContext Tool::Context() const {
  // Only the first port is taken. With none named the port stays empty, which OpenPort refuses as
  // a usage error.
  CommandContext context{ports.empty() ? std::string() : ports.front(), json, out, err};
  context.verbosity = Verbosity();
  using Kind = ProgressStyle::Kind;
  // Trace lines would break into a redrawn line.
  context.progress.kind = quiet                       ? Kind::kNone
                          : err_columns && !Tracing() ? Kind::kRedrawn
                                                      : Kind::kLines;
  context.progress.columns = err_columns.value_or(80);
  context.out_columns = out_columns;
  return context;
}

void Note(const CommandContext& context, std::string_view message) {
  if (context.verbosity >= 0) {
    context.err << "tarvelctl: " << message << '\n' << std::flush;
  }
}

// Unlike Note, this ignores the verbosity, so -q does not hide a failure.
int Fail(const CommandContext& context, int exit_status, std::string_view message) {
  context.err << "tarvelctl: " << message << '\n' << std::flush;
  if (context.json) {
    context.out << ErrorReportJson(message, exit_status, context.port) << std::flush;
  }
  return exit_status;
}

std::string OpenFailureMessage(std::string_view port, const SerialError& error,
                               bool permission_hint) {
  std::string message = std::string(kPortOpenFailureText) + ": " + std::string(port);
  // With code 0 the message ends after the port name, and error.message is left out.
  if (error.code == 0) {
    return message;
  }
  message += ": " + error.message;
  if (permission_hint && error.code == EACCES) {
    message +=
        " (serial ports belong to the dialout group: sudo usermod -aG dialout $USER, then log "
        "in again)";
  }
  return message;
}

Step OpenPort(const CommandContext& context, SerialPort& port) {
  if (context.port.empty()) {
    return Reported{
        Fail(context, kExitUsageError, "no port given: use -p PORT or set TARVEL_PORT")};
  }
  if (const Opened opened = port.Open(context.port); !opened) {
    return Reported{Fail(context, kExitPortOpenFailure,
                         OpenFailureMessage(context.port, opened.error(), kPermissionHint))};
  }
  return Done{};
}

Step CheckInterrupted(const CommandContext& context, std::string_view detail) {
  if (!InterruptRequested()) {
    return Done{};
  }
  return Reported{Fail(context, kExitInterrupted, "interrupted" + std::string(detail))};
}

int CommunicationFailure(const CommandContext& context, std::string_view what) {
  return Fail(
      context, kExitCommunicationFailure,
      std::string(kCommunicationFailureText) + ": " + std::string(what) + " on " + context.port);
}

int CommunicationFailure(const CommandContext& context, std::string_view what,
                         const LinkFault& fault) {
  // This test comes first so that a stopped exchange ends with kExitInterrupted and not as a
  // communication failure with advice.
  if (fault.failure == Failure::kStopped) {
    return Fail(context, kExitInterrupted, "interrupted");
  }
  // Empty advice adds nothing, so the line then ends with the port name and no stray full stop.
  const std::string advice = FaultAdvice(fault, context.port);
  return Fail(context, kExitCommunicationFailure,
              std::string(kCommunicationFailureText) + ": " + std::string(what) + " (" +
                  FaultText(fault) + ") on " + context.port +
                  (advice.empty() ? std::string() : ". " + advice));
}

}  // namespace tarvel::cli
