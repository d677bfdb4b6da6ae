#include "cli/port_runner.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/interrupt.h"
#include "cli/line_prefix_stream.h"
#include "cli/port_selection.h"
#include "cli/progress_board.h"
#include "link/serial_port.h"
#include "link/wire_trace.h"
#include "operations/frame_description.h"
#include "operations/json_writer.h"

namespace tarvel::cli {
namespace {

using RawBytes = WireTrace::RawBytes;

// How much of each frame the wire trace shows, or nothing without a trace: -v what was said,
// --trace with the start of each frame's bytes, -vv every byte.
std::optional<RawBytes> TraceBytes(const Tool& tool) {
  if (tool.verbose >= 2) {
    return RawBytes::kAll;
  }
  if (tool.trace) {
    return RawBytes::kShortened;
  }
  if (tool.verbose == 1) {
    return RawBytes::kNone;
  }
  return std::nullopt;
}

int RunOnPort(const CommandContext& context, std::optional<RawBytes> trace,
              const PortAction& action) {
  SerialPort port;
  if (const Step opened = OpenPort(context, port); !opened) {
    return opened.error().exit_status;
  }
  std::optional<WireTrace> wire_trace;
  if (trace) {
    wire_trace.emplace(port.NowMs(), *trace, WireTrace::Naming{DescribeRequest, DescribeReply},
                       [&context](const std::string& line) { context.err << line << '\n'; });
    port.SetObserver(&*wire_trace);
  }
  // Ctrl-C ends the exchange under way, not only the command between two exchanges.
  port.SetStopCheck(InterruptRequested);
  const int status = action(context, port);
  port.SetObserver(nullptr);
  return status;
}

// The port's JSON document without its line end; null when it printed none.
std::string DocumentOf(const std::ostringstream& out) {
  std::string text = out.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text.empty() ? "null" : text;
}

}  // namespace

// With no port named: the one USB serial port present, named on err, since an adapter is what
// a repeater is plugged into; with none or several, the operator has to say.
PortNames ChooseUsbPort(const Tool& tool) {
  const CommandContext context = tool.Context();
  std::vector<SerialPortInfo> usb;
  for (SerialPortInfo& port : tool.list_ports()) {
    if (!port.identity.vendor_id.empty()) {
      usb.push_back(std::move(port));
    }
  }
  if (usb.empty()) {
    return Reported{
        Fail(context, kExitUsageError,
             "no port given and no USB serial port found: use -p PORT or set TARVEL_PORT")};
  }
  if (usb.size() > 1) {
    std::string list;
    for (const SerialPortInfo& port : usb) {
      list += "\n  " + port.name;
      if (const std::string identity = IdentitySummary(port.identity); !identity.empty()) {
        list += "  [" + identity + "]";
      }
    }
    return Reported{
        Fail(context, kExitUsageError,
             "no port given and " + std::to_string(usb.size()) +
                 " USB serial ports found; name one with -p PORT or set TARVEL_PORT:" + list)};
  }
  Note(context, "using " + usb.front().name + ", the one USB serial port present");
  return std::vector<std::string>{usb.front().name};
}

PortNames ResolvePorts(const Tool& tool) {
  const CommandContext context = tool.Context();
  if (tool.ports.empty()) {
    return ChooseUsbPort(tool);
  }
  const bool filtered = std::any_of(tool.ports.begin(), tool.ports.end(),
                                    [](const std::string& spec) { return IsPortFilter(spec); });
  const std::vector<SerialPortInfo> system_ports =
      filtered ? tool.list_ports() : std::vector<SerialPortInfo>{};
  if (const Outcome<Done, std::string> matched = CheckFiltersMatch(tool.ports, system_ports);
      !matched) {
    return Reported{Fail(context, kExitPortOpenFailure, matched.error())};
  }
  Outcome<std::vector<std::string>, std::string> names =
      SelectPorts(tool.ports, system_ports, tool.every_match);
  if (!names) {
    return Reported{Fail(context, kExitUsageError, names.error())};
  }
  return std::move(*names);
}

int RunOnEachPort(const Tool& tool, const PortAction& action) {
  return RunOnEachPort(tool, ResolvePorts(tool), action);
}

int RunOnEachPort(const Tool& tool, const PortNames& ports, const PortAction& action) {
  if (!ports) {
    return ports.error().exit_status;
  }
  // While any port is open Ctrl-C only sets the flag that the commands look at between exchanges.
  const InterruptWatch watch;
  const std::vector<std::string>& names = *ports;
  const CommandContext shared = tool.Context();
  if (names.size() == 1) {
    CommandContext context = shared;
    context.port = names.front();
    return RunOnPort(context, TraceBytes(tool), action);
  }

  std::mutex output_mutex;
  std::vector<std::ostringstream> documents(names.size());
  std::vector<int> statuses(names.size(), kExitSuccess);
  // On a terminal each port's progress gets a row of the board; what else the ports say, on err
  // and on out alike (a terminal shows both), waits below it until all are done: a line printed
  // while rows are redrawn would land inside one of them and shift the board.
  const bool board_rows = shared.progress.kind == ProgressStyle::Kind::kRedrawn;
  std::optional<ProgressBoard> board;
  std::vector<std::ostringstream> held_err(board_rows ? names.size() : 0);
  std::vector<std::ostringstream> held_out(board_rows ? names.size() : 0);
  if (board_rows) {
    board.emplace(tool.err, names);
  }
  // Prefixes of one width, so that the ports' columns line up: "/dev/ttyUSB9:  ", "/dev/ttyUSB10:
  // ".
  std::size_t longest = 0;
  for (const std::string& name : names) {
    longest = std::max(longest, name.size());
  }
  {
    std::vector<std::jthread> workers;
    workers.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      workers.emplace_back([&, i] {
        const std::string prefix =
            names[i] + ":" + std::string(longest - names[i].size(), ' ') + " ";
        LinePrefixStream err(board_rows ? static_cast<std::ostream&>(held_err[i]) : tool.err,
                             prefix, output_mutex);
        std::optional<LinePrefixStream> out_lines;
        std::ostream* out = &documents[i];
        if (!tool.json) {
          out = &out_lines.emplace(board_rows ? static_cast<std::ostream&>(held_out[i]) : tool.out,
                                   prefix, output_mutex);
        }
        CommandContext context{names[i], tool.json, *out, err};
        context.verbosity = shared.verbosity;
        if (shared.out_columns) {
          context.out_columns = std::max(1, *shared.out_columns - static_cast<int>(prefix.size()));
        }
        context.progress = shared.progress;
        if (board_rows) {
          context.progress.draw_row = [&board, i](std::string_view text) { board->Draw(i, text); };
        } else if (context.progress.kind == ProgressStyle::Kind::kRedrawn) {
          context.progress.kind = ProgressStyle::Kind::kLines;
        }
        statuses[i] = RunOnPort(context, TraceBytes(tool), action);
      });
    }
  }  // every worker joins here
  for (std::size_t i = 0; i < held_err.size(); ++i) {
    tool.err << held_err[i].str() << std::flush;
    tool.out << held_out[i].str() << std::flush;
  }
  tool.err << std::flush;

  const int worst = WorstExitStatus(statuses);
  if (tool.json) {
    JsonWriter text;
    text.BeginObject().Key("ports").BeginArray();
    for (std::size_t i = 0; i < names.size(); ++i) {
      text.BeginObject().Key("port").String(names[i]);
      text.Key("exit_status").Int(statuses[i]).Key("result").Raw(DocumentOf(documents[i]));
      text.EndObject();
    }
    text.EndArray().Key("exit_status").Int(worst).EndObject();
    tool.out << text.str() << '\n' << std::flush;
  }
  return worst;
}

}  // namespace tarvel::cli
