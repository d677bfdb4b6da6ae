// tarvelctl diagnose: the counters read over some seconds and both buses judged by the counter
// model, with exit status 4 when it finds trouble.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "cli/diagnosis.h"
#include "cli/interrupt.h"
#include "cli/option_values.h"
#include "cli/port_runner.h"
#include "cli/subcommands.h"
#include "device/commands.h"
#include "operations/bus_reading.h"
#include "operations/counter_change.h"

namespace tarvel::cli {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDefaultSeconds = 10;
constexpr double kMostSeconds = 86'400;
// A wait between reads ends this soon after Ctrl-C, and the progress line is redrawn as often.
constexpr auto kPoll = std::chrono::milliseconds(50);

// The progress of the reading on standard error, in the style the command line chose.
class DiagnosisProgress {
 public:
  DiagnosisProgress(const CommandContext& context, double total_s)
      : context_(context), total_s_(total_s) {
    if (context_.progress.kind == ProgressStyle::Kind::kLines) {
      context_.err << "Reading the counters for " << SecondsText(total_s_) << '\n' << std::flush;
    }
  }

  void Show(double seconds) {
    if (context_.progress.kind != ProgressStyle::Kind::kRedrawn) {
      return;
    }
    std::string line = DiagnosisProgressLine(seconds, total_s_, context_.progress.columns);
    if (line == shown_) {
      return;
    }
    shown_ = line;
    if (context_.progress.draw_row) {
      context_.progress.draw_row(line);
      return;
    }
    // As the update's progress: a carriage return, and spaces over the rest of a longer line.
    const std::size_t length = line.size();
    line.append(drawn_ > length ? drawn_ - length : 0, ' ');
    drawn_ = std::max(drawn_, length);
    context_.err << '\r' << line << std::flush;
  }

  // Takes the redrawn line away, so that the results start on a clean line.
  void Finish() {
    if (drawn_ > 0 && !context_.progress.draw_row) {
      context_.err << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
    }
  }

 private:
  const CommandContext& context_;
  double total_s_;
  std::size_t drawn_ = 0;
  std::string shown_;
};

int RunDiagnose(const CommandContext& context, SerialPort& port, double total_s) {
  const Outcome<StatusCounters> first = ReadStatusCounters(port);
  if (!first) {
    return CommunicationFailure(context, "no valid reply to the status request", first.fault());
  }
  const Clock::time_point start = Clock::now();
  const Outcome<RepeaterConfig> config = ReadConfig(port);
  if (!config) {
    return CommunicationFailure(context, "no valid reply to the configuration request",
                                config.fault());
  }
  // A read every second or so: a restart or a wrap shows between two reads, and each interval
  // stays far below the length over which the model can no longer tell them apart.
  const int intervals = std::max(1, static_cast<int>(std::ceil(total_s)));
  const auto step = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(total_s) / intervals);
  DiagnosisProgress progress(context, total_s);
  const auto since_start = [&] {
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  StatusCounters before = *first;
  Clock::time_point before_at = start;
  std::optional<CounterComparison> whole;
  for (int n = 1; n <= intervals; ++n) {
    const Clock::time_point next = start + n * step;
    for (Clock::time_point now = Clock::now(); now < next && !InterruptRequested();
         now = Clock::now()) {
      progress.Show(since_start());
      std::this_thread::sleep_for(std::min<Clock::duration>(kPoll, next - now));
    }
    if (InterruptRequested()) {
      progress.Finish();
      const Step stopped = CheckInterrupted(context, " while reading the counters");
      return stopped ? kExitInterrupted : stopped.error().exit_status;
    }
    const Outcome<StatusCounters> counters = ReadStatusCounters(port);
    if (!counters) {
      progress.Finish();
      return CommunicationFailure(context, "no valid reply to the status request",
                                  counters.fault());
    }
    const Clock::time_point at = Clock::now();
    const CounterComparison part =
        CompareCounters(before, *counters, std::chrono::duration<double>(at - before_at).count());
    whole = whole ? Chain(*whole, part) : part;
    before = *counters;
    before_at = at;
    progress.Show(since_start());
  }
  progress.Finish();
  if (const Step going_on = CheckInterrupted(context); !going_on) {
    return going_on.error().exit_status;
  }
  const BusReading reading = ReadBus(*whole, *config);
  context.out << DiagnosisReport(*whole, reading, intervals + 1, total_s, context.json,
                                 context.port, context.out_columns);
  return reading.trouble() ? kExitTroubleFound : kExitSuccess;
}

}  // namespace

void SetupDiagnoseCommand(CLI::App& app, Tool& tool) {
  auto seconds = std::make_shared<std::optional<std::string>>();
  CLI::App* diagnose = app.add_subcommand(
      "diagnose",
      "read the counters over some seconds and say what they tell of both buses; exit status 4 "
      "when it finds trouble (with several ports, a port that could not be read wins: 1, 3)");
  diagnose->add_option("--seconds", *seconds,
                       "read for SECONDS (10, 0.5, 30s, 500ms; default 10), once a second, with "
                       "a progress bar");
  diagnose->callback([&tool, seconds] {
    double total_s = kDefaultSeconds;
    if (*seconds) {
      const Outcome<double, std::string> parsed = ParseSeconds("--seconds", **seconds);
      if (!parsed) {
        tool.exit_status = Fail(tool.Context(), kExitUsageError, parsed.error());
        return;
      }
      total_s = *parsed;
    }
    if (total_s > kMostSeconds) {
      tool.exit_status =
          Fail(tool.Context(), kExitUsageError, "--seconds takes at most 86400 seconds (a day)");
      return;
    }
    tool.exit_status =
        RunOnEachPort(tool, [total_s](const CommandContext& context, SerialPort& port) {
          return RunDiagnose(context, port, total_s);
        });
  });
}

}  // namespace tarvel::cli
