// What every tarvelctl subcommand shares: the global options, where results and errors go, the way
// a failure is reported, and the port opened for the command.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "link/outcome.h"
#include "link/serial_backend.h"

namespace tarvel {
class SerialPort;
}

namespace tarvel::cli {

// Results go to `out` (text or one JSON document), errors as one line to `err`.
struct CommandContext {
  std::string port;  // device name as SerialPort::Open takes it; empty: none given
  bool json = false;
  std::ostream& out;
  std::ostream& err;
  // Progress as one line per status text, never a redrawn bar: err is shared with other ports'
  // output or with a wire trace.
  bool progress_as_lines = false;
};

// The whole program's state while one command line runs: the global options as parsed, the
// standard streams, and the exit status the chosen subcommand's action gave.
struct Tool {
  std::vector<std::string> ports;  // -p, as given: device names or identity filters
  bool json = false;
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  int exit_status = kExitSuccess;
  bool every_match = false;  // a filter may stand for several ports
  bool trace = false;        // the wire trace on err

  // The context of a command run on the first port named (or none).
  CommandContext Context() const {
    return CommandContext{ports.empty() ? std::string() : ports.front(), json, out, err};
  }
};

// Prints "tarvelctl: <message>" on err (and the JSON error document on out with --json) and
// returns exit_status.
int Fail(const CommandContext& context, int exit_status, std::string_view message);

// "Serial port open failure: PORT: REASON"; on Linux a refused permission adds what to do.
std::string OpenFailureMessage(std::string_view port, const SerialError& error,
                               bool permission_hint);

// Opens context.port; on failure reports it and gives the exit status to return.
std::optional<int> OpenPort(const CommandContext& context, SerialPort& port);

// Opens the port, runs the action on it and closes it again; the action's exit status, or the
// one of the failed open. While the port is open, Ctrl-C only sets the flag that
// CheckInterrupted reads.
int WithOpenPort(const CommandContext& context, const std::function<int(SerialPort&)>& action);

// After Ctrl-C: reports "interrupted<detail>" and gives kExitInterrupted; nothing otherwise.
std::optional<int> CheckInterrupted(const CommandContext& context, std::string_view detail = {});

// "Communication failure: <what> on PORT", exit status 1.
int CommunicationFailure(const CommandContext& context, std::string_view what);
// "Communication failure: <what> (<why>) on PORT", exit status 1: why in the words of FaultText.
int CommunicationFailure(const CommandContext& context, std::string_view what,
                         const LinkFault& fault);

}  // namespace tarvel::cli
