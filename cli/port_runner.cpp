#include "cli/port_runner.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "cli/line_prefix_stream.h"
#include "cli/port_list.h"
#include "cli/port_selection.h"
#include "link/serial_port.h"
#include "link/wire_trace.h"

namespace tarvel::cli {
namespace {

int RunOnPort(const CommandContext& context, bool trace, const PortAction& action) {
  SerialPort port;
  if (const std::optional<int> failed = OpenPort(context, port)) {
    return *failed;
  }
  std::optional<WireTrace> wire_trace;
  if (trace) {
    wire_trace.emplace(port.NowMs(),
                       [&context](const std::string& line) { context.err << line << '\n'; });
    port.SetObserver(&*wire_trace);
  }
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

PortNames ResolvePorts(const Tool& tool) {
  const CommandContext context = tool.Context();
  if (tool.ports.empty()) {
    return {{}, Fail(context, kExitUsageError, "no port given: use -p PORT or set TARVEL_PORT")};
  }
  const bool filtered = std::any_of(tool.ports.begin(), tool.ports.end(),
                                    [](const std::string& spec) { return IsPortFilter(spec); });
  const std::vector<SerialPortInfo> system_ports =
      filtered ? AvailablePorts() : std::vector<SerialPortInfo>{};
  Checked<std::vector<std::string>> names = SelectPorts(tool.ports, system_ports, tool.every_match);
  if (!names.value) {
    return {{}, Fail(context, kExitUsageError, names.error)};
  }
  return {std::move(*names.value), kExitSuccess};
}

int RunOnEachPort(const Tool& tool, const PortAction& action) {
  return RunOnEachPort(tool, ResolvePorts(tool), action);
}

int RunOnEachPort(const Tool& tool, const PortNames& ports, const PortAction& action) {
  if (ports.refused != kExitSuccess) {
    return ports.refused;
  }
  // While any port is open Ctrl-C only sets the flag that the commands look at between exchanges.
  const InterruptWatch watch;
  const std::vector<std::string>& names = ports.names;
  if (names.size() == 1) {
    CommandContext context = tool.Context();
    context.port = names.front();
    // Trace lines would break into a redrawn progress bar.
    context.progress_as_lines = tool.trace;
    return RunOnPort(context, tool.trace, action);
  }

  std::mutex output_mutex;
  std::vector<std::ostringstream> documents(names.size());
  std::vector<int> statuses(names.size(), kExitSuccess);
  {
    std::vector<std::jthread> workers;
    workers.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      workers.emplace_back([&, i] {
        const std::string prefix = names[i] + ": ";
        LinePrefixStream err(tool.err, prefix, output_mutex);
        std::optional<LinePrefixStream> out_lines;
        std::ostream* out = &documents[i];
        if (!tool.json) {
          out = &out_lines.emplace(tool.out, prefix, output_mutex);
        }
        CommandContext context{names[i], tool.json, *out, err};
        context.progress_as_lines = true;
        statuses[i] = RunOnPort(context, tool.trace, action);
      });
    }
  }  // every worker joins here

  const int worst = *std::max_element(statuses.begin(), statuses.end());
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
