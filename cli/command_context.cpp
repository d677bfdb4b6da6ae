#include "cli/command_context.h"

#include <ostream>

#include "cli/report.h"
#include "device/display_text.h"
#include "link/serial_port.h"

namespace tarvel::cli {

int Fail(const CommandContext& context, int exit_status, std::string_view message) {
  context.err << "tarvelctl: " << message << '\n' << std::flush;
  if (context.json) {
    context.out << ErrorReportJson(message, exit_status) << std::flush;
  }
  return exit_status;
}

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

int WithOpenPort(const CommandContext& context, const std::function<int(SerialPort&)>& action) {
  SerialPort port;
  if (const std::optional<int> failed = OpenPort(context, port)) {
    return *failed;
  }
  return action(port);
}

int CommunicationFailure(const CommandContext& context, std::string_view what) {
  return Fail(
      context, kExitCommunicationFailure,
      std::string(kCommunicationFailureText) + ": " + std::string(what) + " on " + context.port);
}

}  // namespace tarvel::cli
