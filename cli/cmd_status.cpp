#include "cli/cmd_status.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "cli/counter_watch.h"
#include "cli/interrupt.h"
#include "cli/port_runner.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"

namespace tarvel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A wait between reads ends this soon after Ctrl-C.
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

struct StatusOptions {
  double watch_seconds = 0;  // 0: read once
  int count = 0;             // 0: until interrupted
};

}  // namespace

int RunStatus(const CommandContext& context, SerialPort& port) {
  const Outcome<StatusCounters> counters = ReadStatusCounters(port);
  if (!counters) {
    return CommunicationFailure(context, "no valid reply to the status request", counters.fault());
  }
  if (const std::optional<int> interrupted = CheckInterrupted(context)) {
    return *interrupted;
  }
  context.out << CountersReport(*counters, context.json, context.port);
  return kExitSuccess;
}

int RunStatusWatch(const CommandContext& context, SerialPort& port, double interval_s, int count) {
  const auto interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_s));
  const Clock::time_point start = Clock::now();
  std::optional<CounterRead> previous;
  for (int number = 1; count == 0 || number <= count; ++number) {
    if (InterruptRequested()) {
      break;
    }
    CounterRead read;
    read.number = number;
    read.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Outcome<StatusCounters> counters = ReadStatusCounters(port);
    if (!counters) {
      return CommunicationFailure(context, "no valid reply to the status request",
                                  counters.fault());
    }
    read.counters = *counters;
    context.out << WatchReport(read, previous, context.json, context.port) << std::flush;
    previous = read;
    if (number == count) {
      break;
    }
    // Reads keep to their schedule however long each exchange took.
    const Clock::time_point next = start + number * interval;
    for (Clock::time_point now = Clock::now(); now < next && !InterruptRequested();
         now = Clock::now()) {
      std::this_thread::sleep_for(std::min<Clock::duration>(kInterruptPoll, next - now));
    }
  }
  return kExitSuccess;
}

void SetupStatusCommand(CLI::App& app, Tool& tool) {
  auto options = std::make_shared<StatusOptions>();
  CLI::App* status = app.add_subcommand("status", "read the twelve status counters");
  CLI::Option* watch =
      status
          ->add_option("--watch", options->watch_seconds,
                       "read again every SECONDS, with each counter's change and rate, until "
                       "Ctrl-C")
          ->check(CLI::PositiveNumber);
  status->add_option("--count", options->count, "with --watch: stop after N reads")
      ->check(CLI::PositiveNumber)
      ->needs(watch);
  status->callback([&tool, options] {
    if (options->watch_seconds <= 0) {
      tool.exit_status = RunOnEachPort(tool, RunStatus);
      return;
    }
    // RunOnEachPort keeps Ctrl-C a flag while the ports are open: the watch ends on it.
    tool.exit_status = RunOnEachPort(tool, [&](const CommandContext& context, SerialPort& port) {
      return RunStatusWatch(context, port, options->watch_seconds, options->count);
    });
  });
}

}  // namespace tarvel::cli
