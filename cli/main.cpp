// tarvelctl: the repeater's commands from a shell or a production line's scripts.
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/device_commands.h"
#include "cli/exit_status.h"
#include "cli/image_file.h"
#include "cli/port_list.h"
#include "cli/report.h"
#include "cli/slot_assignment.h"
#include "cli/terminal.h"
#include "device/firmware_image.h"
#include "link/serial_port.h"
#include "timing/bit_rate_table.h"

namespace tarvel::cli {
namespace {

int Main(int argc, char** argv) {
  CLI::App app{"tarvelctl: reads and configures the two-channel CAN repeater over a serial line."};
  app.require_subcommand(1);
  // Global options are accepted after the command name as well ("tarvelctl version --json").
  app.fallthrough();
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("tarvelctl: ") + e.what() + " (see --help)\n";
  });

  std::string port;
  bool json = false;
  app.add_option("-p,--port", port, "serial port: /dev/ttyUSB0, COM12 ...")->envname("TARVEL_PORT");
  app.add_flag("--json", json, "print one JSON document on standard output");

  CLI::App* ports = app.add_subcommand("ports", "list the serial ports");
  CLI::App* version = app.add_subcommand("version", "read the firmware version");
  CLI::App* status = app.add_subcommand("status", "read the twelve status counters");

  CLI::App* config = app.add_subcommand("config", "read the six bit-rate slots and listen flags");
  config->require_subcommand(0, 1);
  CLI::App* config_set =
      config->add_subcommand("set", "change slots (SLOT=RATE@SP, e.g. 1=500@75) or listen mode");
  std::vector<std::string> assignments;
  std::string listen_text;
  config_set->add_option("assignments", assignments, "SLOT=RATE@SAMPLE_POINT, slots 1 to 6");
  config_set->add_option("--listen", listen_text, "listen mode: can0, can1 or none");
  CLI::App* config_default = config->add_subcommand(
      "default", "set every slot to 250 kbit/s at 75 % and both listen modes off");

  CLI::App* timings =
      app.add_subcommand("timings", "list the bit rates and sample points that can be set");
  std::optional<int> rate;
  std::optional<int> sample_point;
  timings->add_option("--rate", rate, "only this bit rate (kbit/s)");
  timings->add_option("--sample-point", sample_point, "only this sample point (%)");

  CLI::App* update = app.add_subcommand("update", "write a firmware image into the repeater");
  std::string image_path;
  bool yes = false;
  update->add_option("--image", image_path, "image file (default: the carried v1.3 image)");
  update->add_flag("-y,--yes", yes, "do not ask for confirmation");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitSuccess : kExitUsageError;
  }

  const CommandContext context{port, json, std::cout, std::cerr};
  // Runs a command that needs the open port.
  const auto with_port = [&](const auto& command) {
    SerialPort serial_port;
    if (const std::optional<int> failed = OpenPort(context, serial_port)) {
      return *failed;
    }
    return command(serial_port);
  };
  if (*ports) {
    std::cout << PortsReport(AvailablePorts(), json);
    return kExitSuccess;
  }
  if (*version) {
    return with_port([&](SerialPort& p) { return RunVersion(context, p); });
  }
  if (*status) {
    return with_port([&](SerialPort& p) { return RunStatus(context, p); });
  }
  if (*timings) {
    const BitRateTable table = ComputeBitRateTable();
    if (rate) {
      const Checked<const BitRateEntry*> found = FindRate(table, *rate);
      if (!found.value) {
        return Fail(context, kExitUsageError, found.error);
      }
      if (sample_point) {
        const Checked<BitTiming> timing = FindTiming(table, *rate, *sample_point);
        if (!timing.value) {
          return Fail(context, kExitUsageError, timing.error);
        }
      }
    }
    const std::vector<TimingRow> rows = SelectTimings(table, rate, sample_point);
    if (rows.empty()) {
      return Fail(
          context, kExitUsageError,
          "no bit rate has a sample point of " + std::to_string(sample_point.value_or(0)) + " %");
    }
    std::cout << TimingsReport(rows, json);
    return kExitSuccess;
  }
  if (*config_set) {
    const Checked<std::vector<SlotAssignment>> parsed =
        ParseSlotAssignments(assignments, ComputeBitRateTable());
    if (!parsed.value) {
      return Fail(context, kExitUsageError, parsed.error);
    }
    std::optional<ListenMode> listen;
    if (!listen_text.empty()) {
      const Checked<ListenMode> mode = ParseListenMode(listen_text);
      if (!mode.value) {
        return Fail(context, kExitUsageError, mode.error);
      }
      listen = mode.value;
    }
    if (parsed.value->empty() && !listen) {
      return Fail(context, kExitUsageError,
                  "config set needs SLOT=RATE@SP assignments or --listen");
    }
    return with_port(
        [&](SerialPort& p) { return RunConfigSet(context, p, *parsed.value, listen); });
  }
  if (*config_default) {
    return with_port([&](SerialPort& p) { return RunConfigDefault(context, p); });
  }
  if (*config) {
    return with_port([&](SerialPort& p) { return RunConfigShow(context, p); });
  }
  if (*update) {
    std::vector<std::uint8_t> file_image;
    UpdateRequest request;
    request.image = FirmwareImage();
    if (!image_path.empty()) {
      Checked<std::vector<std::uint8_t>> read = ReadImageFile(image_path);
      if (!read.value) {
        return Fail(context, kExitUsageError, read.error);
      }
      file_image = std::move(*read.value);
      request.image = file_image;
    }
    request.confirmed = yes;
    request.progress_on_terminal = StandardErrorIsTerminal();
    return with_port([&](SerialPort& p) { return RunUpdate(context, p, request, std::cin); });
  }
  return kExitUsageError;
}

}  // namespace
}  // namespace tarvel::cli

int main(int argc, char** argv) {
  return tarvel::cli::Main(argc, argv);
}
