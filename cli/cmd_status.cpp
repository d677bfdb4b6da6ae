#include "cli/cmd_status.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>

#include "cli/counter_watch.h"
#include "cli/interrupt.h"
#include "cli/option_values.h"
#include "cli/port_runner.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/commands.h"

namespace tarvel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A wait between reads ends this soon after Ctrl-C.
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);

// As typed; read by ParseSeconds and ParseCount.
struct StatusOptions {
  std::optional<std::string> watch;       // none: read once
  std::optional<std::string> count;       // none: until interrupted
  std::optional<std::string> max_missed;  // none: a missed read never ends the watch
};

// The watch the options ask for, or why one of them is refused.
Outcome<WatchPlan, std::string> PlanWatch(const StatusOptions& options) {
  WatchPlan plan{};
  if (options.watch) {
    const Outcome<double, std::string> seconds = ParseSeconds("--watch", *options.watch);
    if (!seconds) {
      return FailWith(seconds.error());
    }
    plan.interval_s = *seconds;
  }
  for (const auto& [option, text, count] :
       {std::tuple{"--count", &options.count, &plan.count},
        std::tuple{"--max-missed", &options.max_missed, &plan.max_missed}}) {
    if (*text) {
      const Outcome<std::int32_t, std::string> read = ParseCount(option, **text, "reads");
      if (!read) {
        return FailWith(read.error());
      }
      *count = *read;
    }
  }
  return plan;
}

}  // namespace

int RunStatus(const CommandContext& context, SerialPort& port) {
  const Outcome<StatusCounters> counters = ReadStatusCounters(port);
  if (!counters) {
    return CommunicationFailure(context, "no valid reply to the status request", counters.fault());
  }
  if (const Step going_on = CheckInterrupted(context); !going_on) {
    return going_on.error().exit_status;
  }
  context.out << CountersReport(*counters, context.json, context.port);
  return kExitSuccess;
}

int RunStatusWatch(const CommandContext& context, SerialPort& port, const WatchPlan& plan) {
  const double interval_s = plan.interval_s;
  const int count = plan.count;
  const auto interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(interval_s));
  // The listen flags and the slots' rates, read once, let the readings say more.
  std::optional<RepeaterConfig> config;
  if (const Outcome<RepeaterConfig> read = ReadConfig(port)) {
    config = *read;
  } else if (read.failure() == Failure::kLineLost) {
    return CommunicationFailure(context, "no valid reply to the configuration request",
                                read.fault());
  } else if (InterruptRequested()) {
    return kExitSuccess;  // Ctrl-C ends a watch as it ends one between two reads
  } else {
    Note(context, "the configuration did not read: the readings leave out the listen modes");
  }
  const Clock::time_point start = Clock::now();
  std::optional<CounterRead> previous;
  int missed_in_a_row = 0;
  for (int number = 1; count == 0 || number <= count; ++number) {
    if (InterruptRequested()) {
      break;
    }
    CounterRead read;
    read.number = number;
    read.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Outcome<StatusCounters> counters = ReadStatusCounters(port);
    if (counters) {
      missed_in_a_row = 0;
      read.counters = *counters;
      context.out << WatchReport(read, previous, config, context.json, context.port,
                                 context.out_columns)
                  << std::flush;
      previous = read;
    } else if (counters.failure() == Failure::kStopped) {
      break;  // Ctrl-C ends a watch, as between two reads
    } else if (counters.failure() == Failure::kLineLost) {
      // A port that has gone gives no further reads: the watch ends at once.
      return CommunicationFailure(context, "no valid reply to the status request",
                                  counters.fault());
    } else {
      ++missed_in_a_row;
      context.out << MissedReadReport(number, read.seconds, context.json, context.port)
                  << std::flush;
      if (plan.max_missed > 0 && missed_in_a_row >= plan.max_missed) {
        return CommunicationFailure(context,
                                    std::to_string(missed_in_a_row) +
                                        (missed_in_a_row == 1 ? " read" : " reads") +
                                        " in a row without a valid reply",
                                    counters.fault());
      }
    }
    // Nobody reads any more (tarvelctl status --watch 1 | head): the watch has no one to serve.
    if (!context.out) {
      break;
    }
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
      status->add_option("--watch", options->watch,
                         "read again every SECONDS (1, 0.5, 2s, 500ms), with each counter's "
                         "change and rate and what changed in words, until Ctrl-C; a read "
                         "without a reply is shown as missed");
  status->add_option("--count", options->count, "with --watch: stop after N reads")->needs(watch);
  status
      ->add_option("--max-missed", options->max_missed,
                   "with --watch: end with exit status 1 after N missed reads in a row")
      ->needs(watch);
  status->callback([&tool, options] {
    const Outcome<WatchPlan, std::string> plan = PlanWatch(*options);
    if (!plan) {
      tool.exit_status = Fail(tool.Context(), kExitUsageError, plan.error());
      return;
    }
    if (!options->watch) {
      tool.exit_status = RunOnEachPort(tool, RunStatus);
      return;
    }
    // RunOnEachPort keeps Ctrl-C a flag while the ports are open: the watch ends on it.
    tool.exit_status = RunOnEachPort(tool, [&](const CommandContext& context, SerialPort& port) {
      return RunStatusWatch(context, port, *plan);
    });
  });
}

}  // namespace tarvel::cli
