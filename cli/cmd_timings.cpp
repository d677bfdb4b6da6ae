// tarvelctl timings: the bit rates and sample points that can be set, with what their codes give.
// Works without a port.
#include <CLI/CLI.hpp>
#include <cstdio>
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
  std::optional<std::string> rate;
  std::optional<std::string> sample_point;
  std::optional<double> max_error_pct;
};

std::string EmptySelection(const BitRateTable& table, const TimingFilter& filter,
                           const TimingsOptions& options) {
  if (filter.sample_point && !filter.bit_rate_kbps) {
    std::vector<BitTiming> every_entry;
    for (const BitRateEntry& rate : table.Rates()) {
      for (const SamplePointEntry& entry : rate.sample_points) {
        every_entry.push_back(ToBitTiming(rate, entry));
      }
    }
    if (const std::string hint = PercentHint(*filter.sample_point, every_entry); !hint.empty()) {
      return "no entry with a sample point of " + filter.sample_point->text + " %; " + hint;
    }
  }
  std::string text = "no entry";
  if (filter.bit_rate_kbps) {
    text += " of " + std::to_string(*filter.bit_rate_kbps) + " kbit/s";
  }
  if (filter.sample_point) {
    text += " with a sample point of " + filter.sample_point->text + " %";
  }
  if (options.max_error_pct) {
    char limit[48];
    std::snprintf(limit, sizeof limit, " within %g %% of its nominal rate", *options.max_error_pct);
    text += limit;
  }
  return text;
}

int RunTimings(const CommandContext& context, const TimingsOptions& options) {
  const BitRateTable table = ComputeBitRateTable();
  TimingFilter filter;
  if (options.rate) {
    const Checked<std::int32_t> rate = ParseBitRateKbps(*options.rate);
    if (!rate.value) {
      return Fail(context, kExitUsageError, "--rate: " + rate.error);
    }
    const Checked<const BitRateEntry*> found = FindRate(table, *rate.value);
    if (!found.value) {
      return Fail(context, kExitUsageError, found.error);
    }
    filter.bit_rate_kbps = *rate.value;
  }
  if (options.sample_point) {
    const Checked<SamplePointQuery> sample_point = ParseSamplePoint(*options.sample_point);
    if (!sample_point.value) {
      return Fail(context, kExitUsageError, "--sample-point: " + sample_point.error);
    }
    if (filter.bit_rate_kbps) {
      const Checked<BitTiming> timing =
          FindTiming(table, *filter.bit_rate_kbps, *sample_point.value);
      if (!timing.value) {
        return Fail(context, kExitUsageError, timing.error);
      }
    }
    filter.sample_point = *sample_point.value;
  }
  if (options.max_error_pct) {
    if (!(*options.max_error_pct >= 0)) {
      return Fail(context, kExitUsageError, "--max-error takes a percentage of 0 or more");
    }
    filter.max_error_pct = *options.max_error_pct;
  }
  const std::vector<TimingRow> rows = SelectTimings(table, filter);
  if (rows.empty()) {
    return Fail(context, kExitUsageError, EmptySelection(table, filter, options));
  }
  context.out << TimingsReport(rows, context.json);
  return kExitSuccess;
}

}  // namespace

void SetupTimingsCommand(CLI::App& app, Tool& tool) {
  auto options = std::make_shared<TimingsOptions>();
  CLI::App* timings =
      app.add_subcommand("timings", "list the bit rates and sample points that can be set");
  timings->add_option("--rate", options->rate, "only this bit rate (250, 500k, 1M)");
  timings->add_option("--sample-point", options->sample_point,
                      "only this sample point (75, or 87.5 for the real sample point)");
  timings->add_option("--max-error", options->max_error_pct,
                      "only entries whose real bit rate is within PCT % of the nominal one");
  timings->callback([&tool, options] { tool.exit_status = RunTimings(tool.Context(), *options); });
}

}  // namespace tarvel::cli
