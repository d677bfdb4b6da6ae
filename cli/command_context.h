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
#include "cli/port_list.h"
#include "cli/progress_style.h"
#include "link/outcome.h"
#include "link/serial_backend.h"

namespace CLI {
class App;
}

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
  int verbosity = 0;  // -q: -1; -v: 1; -vv: 2
  ProgressStyle progress = {};
  // The columns that tables on out may take (a terminal's width, less a port's prefix); nothing
  // when out is no terminal.
  std::optional<int> out_columns = std::nullopt;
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
  bool quiet = false;        // -q
  int verbose = 0;           // -v, -vv
  // The width of the terminal that err shows on; nothing when err goes elsewhere (a log, a pipe).
  std::optional<int> err_columns = std::nullopt;
  // The same for out, which the tables fit themselves into.
  std::optional<int> out_columns = std::nullopt;
  // The system's serial ports, for filters and for the choice of a port when none is named.
  std::function<std::vector<SerialPortInfo>()> list_ports = AvailablePorts;
  // Commands only some builds of tarvelctl hold (the exporter, on Linux), set up after the others.
  std::vector<void (*)(CLI::App&, Tool&)> more_commands = {};

  // The context of a command run on the first port named (or none).
  CommandContext Context() const;
  int Verbosity() const { return quiet ? -1 : verbose; }
  // The wire trace is on: --trace, -v or -vv.
  bool Tracing() const { return trace || verbose > 0; }
};

// Prints "tarvelctl: <message>" on err unless -q was given: what people may like to know but no
// script needs.
void Note(const CommandContext& context, std::string_view message);

// Prints "tarvelctl: <message>" on err (and the JSON error document on out with --json) and
// returns exit_status.
int Fail(const CommandContext& context, int exit_status, std::string_view message);

// A failure that has been reported (with Fail or alike): what is left of it is the exit status
// that the command ends with.
struct Reported {
  int exit_status = kExitCommunicationFailure;
};
// A step of a command that went through, or the failure that ends the command, reported.
using Step = Outcome<Done, Reported>;

// "Serial port open failure: PORT: REASON"; on Linux a refused permission adds what to do.
std::string OpenFailureMessage(std::string_view port, const SerialError& error,
                               bool permission_hint);

// Opens context.port; a failure is reported.
Step OpenPort(const CommandContext& context, SerialPort& port);

// After Ctrl-C: reports "interrupted<detail>", which ends the command with kExitInterrupted.
Step CheckInterrupted(const CommandContext& context, std::string_view detail = {});

// "Communication failure: <what> on PORT", exit status 1.
int CommunicationFailure(const CommandContext& context, std::string_view what);
// "Communication failure: <what> (<why>) on PORT. <what to look at>", exit status 1: why in the
// words of FaultText, what next in those of FaultAdvice.
// An exchange that Ctrl-C stopped is "interrupted", exit status 130.
int CommunicationFailure(const CommandContext& context, std::string_view what,
                         const LinkFault& fault);

}  // namespace tarvel::cli
