// tarvelctl timings: the bit rates and sample points that can be set, with what their codes give.
// Works without a port.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_context.h"
#include "cli/report.h"
#include "cli/slot_assignment.h"
#include "cli/subcommands.h"

namespace tarvel::cli {
namespace {

struct TimingsOptions {
  std::optional<int> rate;
  std::optional<int> sample_point;
};

int RunTimings(const CommandContext& context, const TimingsOptions& options) {
  const BitRateTable table = ComputeBitRateTable();
  if (options.rate) {
    const Checked<const BitRateEntry*> found = FindRate(table, *options.rate);
    if (!found.value) {
      return Fail(context, kExitUsageError, found.error);
    }
    if (options.sample_point) {
      const Checked<BitTiming> timing = FindTiming(table, *options.rate, *options.sample_point);
      if (!timing.value) {
        return Fail(context, kExitUsageError, timing.error);
      }
    }
  }
  const std::vector<TimingRow> rows = SelectTimings(table, options.rate, options.sample_point);
  if (rows.empty()) {
    return Fail(context, kExitUsageError,
                "no bit rate has a sample point of " +
                    std::to_string(options.sample_point.value_or(0)) + " %");
  }
  context.out << TimingsReport(rows, context.json);
  return kExitSuccess;
}

}  // namespace

void SetupTimingsCommand(CLI::App& app, Tool& tool) {
  auto options = std::make_shared<TimingsOptions>();
  CLI::App* timings =
      app.add_subcommand("timings", "list the bit rates and sample points that can be set");
  timings->add_option("--rate", options->rate, "only this bit rate (kbit/s)");
  timings->add_option("--sample-point", options->sample_point, "only this sample point (%)");
  timings->callback([&tool, options] { tool.exit_status = RunTimings(tool.Context(), *options); });
}

}  // namespace tarvel::cli
